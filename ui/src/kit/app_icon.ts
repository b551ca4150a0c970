// Application icons from the core, asked once per name; concurrent asks share one call and a
// failure is remembered as no icon.
import { invoke } from './shell';

const icons = new Map<string, Promise<string | null>>();

export function appIcon(appName: string): Promise<string | null> {
  let icon = icons.get(appName);
  if (!icon) {
    icon = invoke('get_app_icon', { appName }).then(
      (url) => (typeof url === 'string' && url.startsWith('data:image/') ? url : null),
      () => null,
    );
    icons.set(appName, icon);
  }
  return icon;
}

// For tests: forget every remembered icon.
export function forgetAppIcons(): void {
  icons.clear();
}
