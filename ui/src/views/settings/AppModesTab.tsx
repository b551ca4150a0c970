// Settings, Per-App: modes whose switches override the defaults for one application.
import { ChevronDown, ChevronRight } from 'lucide-preact';
import { useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import { AppBadge, Switch } from '../../kit/components';
import { counted } from '../../kit/format';
import { useStoreValue } from '../../kit/hooks';
import { normalizeAppName, type AppMode } from '../../kit/settings';
import { OVERRIDE_SWITCHES, SUGGESTED_APPS } from './choices';

function replaceMode(modes: AppMode[], mode: AppMode): AppMode[] {
  const index = modes.findIndex((item) => item.appName === mode.appName);
  return index < 0 ? [...modes, mode] : modes.map((item, at) => (at === index ? mode : item));
}

export function AppModesTab() {
  const modes = useStoreValue(appStore, (state) => state.appModes);
  const settings = useStoreValue(appStore, (state) => state.settings);
  const [open, setOpen] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [label, setLabel] = useState('');
  const save = (next: AppMode[]) => appStore.getState().setAppModes(next);
  const used = new Set(modes.map((mode) => normalizeAppName(mode.appName)));

  const add = () => {
    const appName = name.trim();
    if (appName === '') return;
    save(replaceMode(modes, { appName, label: label.trim() || appName, overrides: {} }));
    setOpen(appName);
    setName('');
    setLabel('');
  };

  return (
    <>
      <p class="settings-note">
        Per-app modes let you customize transcription settings for specific applications. When you dictate into an app
        with a custom mode, its settings override your defaults. They apply to dictation started with the global hotkey,
        not to takes recorded in the main window. Apps are matched by name, ignoring case and spaces. A website inside a
        browser (Gmail, Google Docs) counts as the browser, so name the browser.
      </p>
      {modes.map((mode) => {
        const overrides = OVERRIDE_SWITCHES.filter((item) => item.key in mode.overrides);
        const expanded = open === mode.appName;
        return (
          <div key={mode.appName} class="settings-card settings-app-mode">
            <button
              class="settings-app-mode-head"
              aria-expanded={expanded}
              onClick={() => setOpen(expanded ? null : mode.appName)}
            >
              {expanded ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              <AppBadge name={mode.appName} size={18} />
              <span class="settings-row-label">{mode.label || mode.appName}</span>
              <span class="settings-row-line">{mode.appName}</span>
              <span class="grow" />
              <span class="settings-row-line">{counted(overrides.length, 'override')}</span>
            </button>
            {expanded && (
              <div class="settings-app-mode-body">
                {OVERRIDE_SWITCHES.map((item) => {
                  const overridden = item.key in mode.overrides;
                  const value = overridden ? mode.overrides[item.key] === true : settings[item.key];
                  return (
                    <div key={item.key} class="settings-row">
                      <div class="settings-row-text">
                        <div class="settings-row-label">{item.label}</div>
                        <div class="settings-row-line">
                          {overridden ? 'Overrides your default. ' : 'Uses your default. '}
                          {item.description}
                          {overridden && (
                            <>
                              {' '}
                              <button
                                class="settings-link"
                                onClick={() => {
                                  const { [item.key]: _removed, ...rest } = mode.overrides;
                                  save(replaceMode(modes, { ...mode, overrides: rest }));
                                }}
                              >
                                Reset
                              </button>
                            </>
                          )}
                        </div>
                      </div>
                      <Switch
                        checked={value}
                        label={`${item.label} in ${mode.label || mode.appName}`}
                        onChange={() =>
                          save(replaceMode(modes, { ...mode, overrides: { ...mode.overrides, [item.key]: !value } }))
                        }
                      />
                    </div>
                  );
                })}
                <button
                  class="button danger"
                  onClick={() => save(modes.filter((item) => item.appName !== mode.appName))}
                >
                  Remove this mode
                </button>
              </div>
            )}
          </div>
        );
      })}
      <section class="settings-section">
        <h3 class="settings-section-title">Add per-app mode</h3>
        <div class="settings-card settings-app-mode-form">
          <label class="field">
            <span class="field-label">Application name (as the system names it)</span>
            <input
              class="input"
              list="fw-app-suggestions"
              placeholder="e.g. Slack, Mail, Visual Studio Code"
              value={name}
              onInput={(event) => setName(event.currentTarget.value)}
            />
            <datalist id="fw-app-suggestions">
              {SUGGESTED_APPS.filter((app) => !used.has(normalizeAppName(app))).map((app) => (
                <option key={app} value={app} />
              ))}
            </datalist>
          </label>
          <label class="field">
            <span class="field-label">Display label (optional)</span>
            <input
              class="input"
              placeholder="e.g. Email, Chat, Code Editor"
              value={label}
              onInput={(event) => setLabel(event.currentTarget.value)}
            />
          </label>
          <button class="button primary" disabled={name.trim() === ''} onClick={add}>
            Add Mode
          </button>
        </div>
      </section>
    </>
  );
}
