// The building blocks of the Settings tabs: a titled section and a row with its label and control.
import type { ComponentChildren } from 'preact';

import { appStore } from '../../kit/app_store';
import { Switch } from '../../kit/components';
import { useStoreValue } from '../../kit/hooks';
import type { Settings } from '../../kit/settings';

export function Section({ title, line, children }: { title: string; line?: string; children: ComponentChildren }) {
  return (
    <section class="settings-section">
      <h3 class="settings-section-title">{title}</h3>
      {line && <p class="settings-section-line">{line}</p>}
      <div class="settings-card">{children}</div>
    </section>
  );
}

export function Row({
  label,
  line,
  children,
}: {
  label: ComponentChildren;
  line?: ComponentChildren;
  children?: ComponentChildren;
}) {
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <div class="settings-row-label">{label}</div>
        {line && <div class="settings-row-line">{line}</div>}
      </div>
      {children}
    </div>
  );
}

type BooleanKey = { [K in keyof Settings]: Settings[K] extends boolean ? K : never }[keyof Settings];

// A switch that writes one setting of the store; onChange runs after the store changed.
export function SettingSwitch({
  setting,
  label,
  line,
  onChange,
}: {
  setting: BooleanKey;
  label: string;
  line?: ComponentChildren;
  onChange?(on: boolean): void;
}) {
  const value = useStoreValue(appStore, (state) => state.settings[setting]);
  return (
    <Row label={label} line={line}>
      <Switch
        checked={value}
        label={label}
        onChange={(on) => {
          appStore.getState().updateSettings({ [setting]: on });
          onChange?.(on);
        }}
      />
    </Row>
  );
}
