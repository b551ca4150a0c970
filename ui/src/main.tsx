// Entry of index.html: the main window's page.
import { render } from 'preact';
import { useEffect } from 'preact/hooks';

import { applyAccent } from './kit/accent';
import { appStore, pageStorage } from './kit/app_store';
import { appVersion, edition } from './kit/edition';
import { useEvent, useStoreValue } from './kit/hooks';
import { corePlatform } from './kit/platform';
import { invoke } from './kit/shell';
import { onGlobalError, onGlobalErrorBeforeHome } from './kit/shortcut_take';
import { readStoredField } from './kit/store';
import { applyTheme } from './kit/theme';
import './styles/base.css';
import { Onboarding } from './views/onboarding/Onboarding';
import { Shell } from './views/shell/Shell';

function App() {
  const theme = useStoreValue(appStore, (state) => state.settings.theme);
  const onboarded = useStoreValue(appStore, (state) => state.hasCompletedOnboarding);
  useEffect(() => applyTheme(theme), [theme]);
  // A shortcut press that could not start a take is told in the welcome steps as on Home.
  useEvent('global-recording-error', onboarded ? onGlobalError : onGlobalErrorBeforeHome);
  if (!onboarded) return <Onboarding profile={edition} onDone={() => appStore.getState().completeOnboarding()} />;
  return <Shell store={appStore} profile={edition} version={appVersion} />;
}

// On the Mac the core asks for Accessibility at start, unless onboarding will ask for it.
void corePlatform().then((platform) => {
  if (platform !== 'macos') return;
  const done = readStoredField(pageStorage, edition.storeKey, 'hasCompletedOnboarding');
  // The core needs a yes or no; without a stored answer it would refuse the call.
  if (typeof done !== 'boolean') return;
  invoke('check_startup_accessibility', { onboardingComplete: done }).catch((error: unknown) =>
    console.warn('The start-up check of typing into other programs failed:', error),
  );
});

applyAccent();
const root = document.getElementById('root')!;
root.textContent = '';
// The dark page background only covers the start; the window's rounded panel draws the rest.
document.body.style.background = 'transparent';
render(<App />, root);
