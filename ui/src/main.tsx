import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { productName, tagline } from './edition';
import { invoke } from './shell';
import './style.css';

type CoreState = { kind: 'waiting' } | { kind: 'ready' } | { kind: 'failed'; error: string };

function App() {
  const [core, setCore] = useState<CoreState>({ kind: 'waiting' });

  useEffect(() => {
    invoke('get_windows_engine_status')
      .then(() => setCore({ kind: 'ready' }))
      .catch((error: unknown) => setCore({ kind: 'failed', error: String(error) }));
  }, []);

  return (
    <main class="page">
      <h1 class="product">{productName}</h1>
      <p class="tagline">{tagline}</p>
      {core.kind === 'ready' && <p class="status" data-core="ready">On-device core connected</p>}
      {core.kind === 'failed' && (
        <p class="status error" data-core="failed">
          {core.error}
        </p>
      )}
    </main>
  );
}

const root = document.getElementById('root')!;
root.textContent = '';
render(<App />, root);
