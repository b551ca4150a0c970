// Entry of recall.html: the Quick Recall palette.
import { render } from 'preact';
import { useEffect } from 'preact/hooks';

import { appStore } from './kit/app_store';
import { useStoreValue } from './kit/hooks';
import { applyTheme } from './kit/theme';
import { applyAccent } from './kit/accent';
import './styles/base.css';
import { Recall } from './views/recall/Recall';

const refreshSettings = () => appStore.persist.rehydrate();

function RecallPage() {
  const theme = useStoreValue(appStore, (state) => state.settings.theme);
  useEffect(() => applyTheme(theme), [theme]);
  return <Recall refreshSettings={refreshSettings} />;
}

applyAccent();
render(<RecallPage />, document.getElementById('recall-root')!);
