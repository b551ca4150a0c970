// Small components every view uses.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';

import { nameColor } from './app_color';
import { appIcon } from './app_icon';

// A command's failure, shown as the core's sentence, unchanged.
export function ErrorText({ error, class: className }: { error: string | null | undefined; class?: string }) {
  if (!error) return null;
  return (
    <p class={`alert${className ? ` ${className}` : ''}`} role="alert">
      {error}
    </p>
  );
}

// A progress bar filled to `fraction` (0 to 1), or sliding while it is null (not known).
export function ProgressBar({ fraction, label }: { fraction: number | null; label: string }) {
  const percent = fraction === null ? undefined : Math.round(Math.min(1, Math.max(0, fraction)) * 100);
  return (
    <div
      class={`progress-bar${fraction === null ? ' indeterminate' : ''}`}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <span style={percent === undefined ? undefined : { width: `${percent}%` }} />
    </div>
  );
}

// A labelled choice of a form: its options are the children.
export function SelectField({
  label,
  value,
  onChange,
  children,
}: {
  label: string;
  value: string;
  onChange(value: string): void;
  children: ComponentChildren;
}) {
  return (
    <label class="field">
      <span class="field-label">{label}</span>
      <select class="input" value={value} onChange={(event) => onChange(event.currentTarget.value)}>
        {children}
      </select>
    </label>
  );
}

// Key caps, one per key.
export function KeyCaps({ keys }: { keys: string[] }) {
  return (
    <span class="keycaps">
      {keys.map((key, index) => (
        <kbd key={index} class="keycap">
          {key}
        </kbd>
      ))}
    </span>
  );
}

// An application's icon from the core, or a coloured disc with its first letter.
export function AppBadge({ name, size = 16 }: { name: string; size?: number }) {
  const [icon, setIcon] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setIcon(null);
    void appIcon(name).then((url) => live && setIcon(url));
    return () => {
      live = false;
    };
  }, [name]);
  const box = { width: `${size}px`, height: `${size}px` };
  if (icon) return <img class="app-badge" src={icon} alt="" style={box} />;
  return (
    <span
      class="app-badge letter"
      style={{ ...box, background: nameColor(name), fontSize: `${Math.round(size * 0.55)}px` }}
    >
      {name.charAt(0).toUpperCase()}
    </span>
  );
}

// An on/off switch; label names it for assistive technology and the end-to-end tests.
export function Switch({
  checked,
  label,
  disabled,
  onChange,
}: {
  checked: boolean;
  label: string;
  disabled?: boolean;
  onChange(next: boolean): void;
}) {
  return (
    <button
      type="button"
      role="switch"
      class={`switch${checked ? ' on' : ''}`}
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span class="switch-knob" />
    </button>
  );
}
