// Until onboarding is complete the window shows this and nothing else of the main page runs.
import { titleLines, type EditionProfile } from '../../kit/editions';
import './onboarding.css';

export function Onboarding({ profile, onDone }: { profile: EditionProfile; onDone(): void }) {
  const { subtitle } = titleLines(profile);
  return (
    <section class="onboarding">
      <h1 class="onboarding-logo">
        <span class="logo-strong">{profile.logo[0]}</span>
        <span class="logo-light">{profile.logo[1]}</span>
      </h1>
      <p class="onboarding-subtitle">{subtitle}</p>
      <p class="onboarding-text">{profile.tagline}. Your voice and your text stay on this computer.</p>
      <button class="button primary" onClick={onDone}>
        Get started
      </button>
    </section>
  );
}
