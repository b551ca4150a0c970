// What the library benchmarks ask the program through its pages: a command, and a take to save as
// the program saves one.
export const invoke = (page, command, args) =>
  page.evaluate(([command, args]) => window.__FERROWHISTLE__.invoke(command, args), [command, args]);

// A take made `index` seconds ago.
export function take(index) {
  const time = new Date(Date.now() - index * 1000).toISOString().replace('Z', '+00:00');
  return {
    id: `fill-take-${index}-${Date.now()}`,
    text: `Saved while the library was prepared, take ${index}.`,
    source: 'system_hotkey',
    duration_ms: 1200,
    audio_length_secs: 1.2,
    created_at: time,
    updated_at: time,
    is_favorite: false,
    tags: [],
    target_app: '',
  };
}
