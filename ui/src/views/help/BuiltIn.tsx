// The live content three guides show after their text: the spoken commands, the keys, and the
// speech model's download address and digest.
import type { ComponentChildren } from 'preact';

import { ErrorText, KeyCaps } from '../../kit/components';
import { useCopyText } from '../../kit/copy_text';
import { useDesktopSession } from '../../kit/desktop_session';
import { useDictationShortcut } from '../../kit/dictation_shortcut';
import { shortcutKeys } from '../../kit/format';
import { useCommand, usePlatform } from '../../kit/hooks';
import { SPOKEN_COMMANDS, sayText } from './spoken_commands';
import { stepSummary } from '../../kit/step_summary';

function CommandList() {
  const mine = useCommand((call) => call('list_voice_commands'));
  return (
    <div class="help-builtin">
      <table class="help-table">
        <thead>
          <tr>
            <th>Say</th>
            <th>Inserts</th>
          </tr>
        </thead>
        {SPOKEN_COMMANDS.map((group) => (
          <tbody key={group.name}>
            <tr class="help-group-row">
              <th colSpan={2}>{group.name}</th>
            </tr>
            {group.rows.map((row, index) => (
              <tr key={index}>
                <td>{sayText(row)}</td>
                <td>
                  {row.symbol && <code>{row.symbol}</code>}
                  {row.symbol && row.note ? ' ' : ''}
                  {row.note}
                </td>
              </tr>
            ))}
          </tbody>
        ))}
      </table>
      <h2 id="your-voice-commands">Your voice commands</h2>
      <ErrorText error={mine.error} />
      {mine.data && mine.data.length === 0 && <p>You have not made any yet.</p>}
      {mine.data && mine.data.length > 0 && (
        <table class="help-table">
          <thead>
            <tr>
              <th>Say</th>
              <th>Does</th>
            </tr>
          </thead>
          <tbody>
            {mine.data.map((command) => (
              <tr key={command.id}>
                <td>
                  "{command.phrase}"{command.enabled ? '' : ' (off)'}
                </td>
                <td>{stepSummary(command.steps)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function KeyTable() {
  const platform = usePlatform();
  const dictation = useDictationShortcut();
  const session = useDesktopSession();
  const wayland = session?.session === 'wayland';
  const keys = (shortcut: string) => <KeyCaps keys={shortcutKeys(shortcut, platform)} />;
  // On Wayland the program's own chord reaches no other app: the desktop's trigger, or what to do.
  const recallTrigger = session?.assigned?.quick_recall.trim();
  const recall = !wayland ? (
    keys('CommandOrControl+Shift+V')
  ) : recallTrigger ? (
    <KeyCaps keys={[recallTrigger]} />
  ) : session?.assigned ? (
    "To open it from any app, give the shortcut a key in your desktop's keyboard settings."
  ) : (
    'To open it from any app, bind the command in Settings → General.'
  );
  const rows: [ComponentChildren, string, string][] = [
    [
      dictation.keys ? <KeyCaps keys={dictation.keys} /> : dictation.advice,
      'Any app',
      'Start or stop dictation, then paste where you were typing',
    ],
    [recall, 'Any app', 'Open Quick Recall to paste a recent dictation'],
    [<KeyCaps keys={['Space']} />, 'Home view', 'Start or stop recording, when no sheet or control has focus'],
    [<KeyCaps keys={['esc']} />, 'Main window', 'Back to Home, or hide the window from Home'],
    [<KeyCaps keys={['↑', '↓', '↩']} />, 'Quick Recall', 'Move the selection and paste it'],
    [keys('CommandOrControl+F'), 'Help', 'Search the guides'],
  ];
  return (
    <div class="help-builtin">
      <table class="help-table">
        <thead>
          <tr>
            <th>Keys</th>
            <th>Where</th>
            <th>What</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(([cap, where, what]) => (
            <tr key={what}>
              <td>{cap}</td>
              <td>{where}</td>
              <td>{what}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p>
        {wayland
          ? "Change the dictation shortcut in your desktop's keyboard settings."
          : 'Change the dictation shortcut in Settings, General.'}
      </p>
    </div>
  );
}

// One fact to type or paste on another computer, with a Copy button.
function CopyableFact({ label, value }: { label: string; value: string }) {
  const { copied, copy, error } = useCopyText(value);
  return (
    <>
      <dt>{label}</dt>
      <dd>
        <code class="help-copyable">{value}</code>
        <button class="button" aria-label={`Copy the ${label.toLowerCase()}`} onClick={copy}>
          {copied ? 'Copied' : 'Copy'}
        </button>
        <ErrorText error={error} />
      </dd>
    </>
  );
}

function ModelDownloadFacts() {
  const status = useCommand((call) => call('get_speech_model_status'));
  if (status.error) return <ErrorText error={status.error} />;
  if (!status.data) return null;
  const { file_name, download_url, sha256 } = status.data;
  return (
    <div class="help-builtin">
      <h2 id="download-address-and-digest">Download address and digest</h2>
      <dl class="help-facts">
        <dt>File</dt>
        <dd>
          <code>{file_name}</code>
        </dd>
        {download_url ? (
          <CopyableFact label="Address" value={download_url} />
        ) : (
          <>
            <dt>Address</dt>
            <dd>This copy of the app has no download address configured.</dd>
          </>
        )}
        {sha256 ? (
          <CopyableFact label="SHA-256 digest" value={sha256} />
        ) : (
          <>
            <dt>SHA-256 digest</dt>
            <dd>This copy of the app has no digest configured for the file.</dd>
          </>
        )}
      </dl>
    </div>
  );
}

export function BuiltInContent({ guideId }: { guideId: string }) {
  if (guideId === 'troubleshooting/setting-up-without-internet') return <ModelDownloadFacts />;
  if (guideId === 'voice-commands/command-list') return <CommandList />;
  if (guideId === 'getting-started/keyboard-shortcuts') return <KeyTable />;
  return null;
}
