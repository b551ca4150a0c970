// Home: the engine's state and how to start a dictation.
import { appStore } from '../../kit/app_store';
import { ErrorText, KeyCaps } from '../../kit/components';
import { shortcutKeys } from '../../kit/format';
import { usePlatform, useStoreValue } from '../../kit/hooks';
import { useShell } from '../../kit/shell_context';
import './home.css';

export function Home() {
  const { engine, retryEngine } = useShell();
  const platform = usePlatform();
  const hotkey = useStoreValue(appStore, (state) => state.settings.hotkey);
  return (
    <section class="home">
      {engine.kind === 'loading' && (
        <p class="home-status" data-engine="loading">
          Loading local speech engine...
        </p>
      )}
      {engine.kind === 'failed' && (
        <div class="home-failure" data-engine="failed">
          <ErrorText error={engine.error} />
          <button class="button primary" onClick={retryEngine}>
            Retry
          </button>
        </div>
      )}
      {engine.kind === 'ready' && (
        <p class="home-status" data-engine="ready">
          Ready on this computer
        </p>
      )}
      <p class="home-hint">
        Press <KeyCaps keys={shortcutKeys(hotkey, platform)} /> in any app to dictate.
      </p>
    </section>
  );
}
