import { render } from 'preact';

import './shell';
import './style.css';

function Recall() {
  return (
    <main class="page">
      <h1 class="product">Quick Recall</h1>
    </main>
  );
}

render(<Recall />, document.getElementById('recall-root')!);
