import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { routeShortcutToggle, takeRoute } from '../../kit/take_route';
import { transcriptionResult } from '../../testing/answers';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { Templates } from './Templates';
import { EDIT_DISCARDED } from './templates';

let core: FakeBridge;
let answers: (string | Error)[];

beforeEach(() => {
  answers = [];
  core = installFakeBridge({
    start_recording: () => null,
    stop_recording_and_transcribe: () => {
      const next = answers.shift() ?? 'text';
      if (next instanceof Error) return Promise.reject(next.message);
      return transcriptionResult({ id: 'r', text: next });
    },
  });
});
afterEach(() => core.restore());

const section = (id: string) => document.querySelector(`[data-section="${id}"]`)!;
const recordButton = (id: string) => section(id).querySelector('.templates-record-button') as HTMLButtonElement;

async function dictate(id: string, answer: string | Error) {
  answers.push(answer);
  fireEvent.click(recordButton(id));
  await waitFor(() => expect(recordButton(id).getAttribute('aria-label')).toBe('Stop recording'));
  fireEvent.click(recordButton(id));
  await waitFor(() =>
    expect(section(id).querySelector('.templates-section-prompt')!.textContent).not.toBe('Transcribing...'),
  );
}

describe('Templates', () => {
  it("lists the edition's template first and opens it", () => {
    renderInShell(<Templates />);
    expect([...document.querySelectorAll('.templates-card')].map((card) => card.getAttribute('data-id'))).toEqual([
      'claim-summary',
      'email-draft',
      'meeting-notes',
    ]);
    fireEvent.click(screen.getByText('Claim Summary'));
    expect(screen.getByText('0/5 sections completed')).toBeTruthy();
  });

  it('records sections, keeps the old text when a take fails, and assembles the document', async () => {
    renderInShell(<Templates />);
    fireEvent.click(screen.getByText('Claim Summary'));
    await dictate('policyholder', 'Jane Roe');
    expect(screen.getByText('1/5 sections completed')).toBeTruthy();
    expect(core.callsOf('stop_recording_and_transcribe')[0]).toMatchObject({ speakerDiarization: false });

    // Other sections wait while one records; the shortcut's toggle stops the recording one.
    fireEvent.click(recordButton('incident'));
    await waitFor(() => expect(takeRoute.getState().templateRecording).toBe(true));
    expect(recordButton('damages').disabled).toBe(true);
    answers.push('Hail on May 2');
    expect(routeShortcutToggle()).toBe(true);
    await waitFor(() =>
      expect(section('incident').querySelector('.templates-section-text')?.textContent).toBe('Hail on May 2'),
    );
    expect(takeRoute.getState().templateRecording).toBe(false);

    await dictate('policyholder', new Error('Engine not loaded'));
    expect(section('policyholder').querySelector('.templates-section-text')!.textContent).toBe('Jane Roe');
    expect(section('policyholder').textContent).toContain('This take could not be transcribed.');
    expect(screen.getByText('Retry')).toBeTruthy();

    fireEvent.click(screen.getByText('Assemble Document'));
    expect(document.querySelector('.templates-assembled-text')!.textContent).toBe(
      'Claim Summary\n\nPolicyholder:\nJane Roe\n\nIncident Details:\nHail on May 2',
    );
  });

  it('discards an edit saved after a section changed', async () => {
    renderInShell(<Templates />);
    fireEvent.click(screen.getByText('Email Draft'));
    await dictate('recipient', 'Sam');
    fireEvent.click(screen.getByText('Assemble Document'));
    fireEvent.click(screen.getByText('Edit'));
    fireEvent.input(screen.getByLabelText('Edit assembled document'), { target: { value: 'My own text' } });
    fireEvent.click(screen.getByText('Save edits'));
    expect(document.querySelector('.templates-assembled-text')!.textContent).toBe('My own text');
    expect(screen.getByText('Revert to sections')).toBeTruthy();

    fireEvent.click(screen.getByText('Edit'));
    fireEvent.input(screen.getByLabelText('Edit assembled document'), { target: { value: 'Edited again' } });
    await dictate('subject', 'Claim 4471');
    fireEvent.click(screen.getByText('Save edits'));
    expect(screen.getByText(EDIT_DISCARDED)).toBeTruthy();
    expect(document.querySelector('.templates-assembled-text')!.textContent).toBe(
      'Email Draft\n\nRecipient:\nSam\n\nSubject:\nClaim 4471',
    );
  });

  it('refuses to leave while a section records', async () => {
    const { shell } = renderInShell(<Templates />);
    fireEvent.click(screen.getByText('Email Draft'));
    fireEvent.click(recordButton('body'));
    await waitFor(() => expect(recordButton('body').getAttribute('aria-label')).toBe('Stop recording'));
    fireEvent.click(screen.getByLabelText('Back to templates'));
    expect(shell.toast).toHaveBeenCalledWith({ kind: 'told', text: 'Stop the section recording first' });
    core.emit('recording-force-stopped', 'The microphone stopped. Your recording was kept as take-7.wav.');
    await waitFor(() => expect(screen.getByText('Show recording')).toBeTruthy());
    fireEvent.click(screen.getByLabelText('Back to templates'));
    expect(screen.getByText('Dictation Templates')).toBeTruthy();
  });

  it('saves a new template only with a name and a section label, and deletes it', () => {
    renderInShell(<Templates />);
    fireEvent.click(screen.getByText('New template'));
    fireEvent.input(screen.getByLabelText('Template name'), { target: { value: 'Site Visit' } });
    const save = screen.getByText('Save template') as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.input(screen.getByLabelText('Section 1 label'), { target: { value: 'Findings' } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    const first = document.querySelector('.templates-card')!;
    expect(first.textContent).toContain('Site Visit');
    expect(first.textContent).toContain('Custom');
    fireEvent.click(screen.getByLabelText('Delete custom template'));
    expect(screen.queryByText('Site Visit')).toBeNull();
  });
});
