// System notifications through the webview: a decided permission is used as it is, an undecided
// one is asked once.
export async function notify(title: string, body: string): Promise<boolean> {
  if (typeof Notification === 'undefined') return false;
  let permission = Notification.permission;
  if (permission === 'default') permission = await Notification.requestPermission().catch(() => 'denied' as const);
  if (permission !== 'granted') return false;
  new Notification(title, { body });
  return true;
}
