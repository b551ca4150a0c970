// The main window's title bar: it is the window's drag area, with the brand, the Auto-paste
// switch, the navigation and, at the right end as on Linux desktops, plain minimize and close buttons.
import {
  BarChart3,
  CircleHelp,
  FileText,
  House,
  Library,
  Minus,
  Settings as SettingsIcon,
  X,
  type LucideIcon,
} from 'lucide-preact';

import { titleLines, type EditionProfile } from '../../kit/editions';
import { useAction } from '../../kit/hooks';
import { navigate, type Route } from './router';

const NAVIGATION: { route: Route; label: string; icon: LucideIcon }[] = [
  { route: 'home', label: 'Home', icon: House },
  { route: 'templates', label: 'Templates', icon: FileText },
  { route: 'stats', label: 'Stats', icon: BarChart3 },
  { route: 'library', label: 'Library', icon: Library },
];

export interface TitleBarProps {
  profile: EditionProfile;
  route: Route;
  // A template section is recording: Templates shows a dot and leaving it is refused by onNavigate.
  templateRecording?: boolean;
  onNavigate?(route: Route): void;
  autoPaste: boolean;
  onAutoPaste(on: boolean): void;
  onHelp(): void;
  onSettings(): void;
  onClose(): void;
}

// The window manager moves the window, and minimizes it; a refusal leaves the window where it is.
const ignoreFailure = { onError: () => {} };

export function TitleBar({
  profile,
  route,
  templateRecording = false,
  onNavigate = navigate,
  autoPaste,
  onAutoPaste,
  onHelp,
  onSettings,
  onClose,
}: TitleBarProps) {
  const { subtitle } = titleLines(profile);
  const dragging = useAction((call) => call('plugin:window|start_dragging'), ignoreFailure);
  const minimizing = useAction((call) => call('plugin:window|minimize'), ignoreFailure);
  const startDragging = (event: MouseEvent) => {
    if (event.button !== 0 || (event.target as Element).closest('button, [role="switch"]')) return;
    void dragging.run();
  };
  return (
    <header class="shell-titlebar" onMouseDown={startDragging}>
      <button class="shell-brand" onClick={() => onNavigate('home')} title="Home">
        <span class="logo">
          <span class="logo-strong">{profile.logo[0]}</span>
          <span class="logo-light">{profile.logo[1]}</span>
        </span>
        <span class="shell-brand-subtitle">{subtitle}</span>
      </button>
      <button
        class={`shell-auto-paste${autoPaste ? ' on' : ''}`}
        data-tour="auto-paste"
        role="switch"
        aria-checked={autoPaste}
        title={`Auto-paste to previous app: ${autoPaste ? 'ON' : 'OFF'}`}
        onClick={() => onAutoPaste(!autoPaste)}
      >
        <span class="shell-switch-track">
          <span class="shell-switch-thumb" />
        </span>
        Auto-paste
      </button>
      <nav class="shell-navigation" aria-label="Views">
        {NAVIGATION.map(({ route: target, label, icon: Icon }) => {
          const open = route === target;
          const recording = target === 'templates' && templateRecording;
          return (
            <button
              key={target}
              class={`shell-nav-button${open ? ' active' : ''}`}
              aria-pressed={open}
              title={recording ? 'Recording a template section' : open && target !== 'home' ? `Close ${label}` : label}
              aria-label={label}
              data-tour={target === 'stats' ? 'stats' : target === 'library' ? 'history' : undefined}
              onClick={() => onNavigate(open ? 'home' : target)}
            >
              <Icon size={16} />
              {recording && <span class="shell-nav-dot" />}
            </button>
          );
        })}
        <span class="shell-nav-separator" />
        <button class="shell-nav-button" title="Help" aria-label="Help" onClick={onHelp}>
          <CircleHelp size={16} />
        </button>
        <button
          class="shell-nav-button"
          title="Settings"
          aria-label="Settings"
          data-tour="settings"
          onClick={onSettings}
        >
          <SettingsIcon size={16} />
        </button>
      </nav>
      <div class="shell-window-buttons">
        <button
          class="shell-window-button"
          title="Minimize"
          aria-label="Minimize"
          onClick={() => void minimizing.run()}
        >
          <Minus size={16} />
        </button>
        <button class="shell-window-button close" title="Close (Esc)" aria-label="Close" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
    </header>
  );
}
