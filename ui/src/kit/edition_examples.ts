// The examples the forms and hints give, in the words of the people each edition is made for: an
// adjuster is shown claims, not exams or lawsuits.
import { edition } from './edition';
import type { EditionId } from './editions';

export interface EditionExamples {
  // Text shortcut triggers, as the trigger field's example lists them.
  triggers: string;
  // A spoken name of a text shortcut: said after "insert" while dictating.
  spokenName: string;
  // Where a team's pack comes from, and a name one may carry.
  packSource: string;
  packName: string;
  // A vocabulary set, and the line that says what sets are for.
  setName: string;
  setLine: string;
  // A set for the names of an imported word list.
  wordListSet: string;
  // A dictation template.
  templateName: string;
}

export const EDITION_EXAMPLES: Record<EditionId, EditionExamples> = {
  general: {
    triggers: '/sig, /ty, /fup',
    spokenName: 'follow up',
    packSource: 'your team',
    packName: 'Riverside Sales Team',
    setName: 'Project Falcon',
    setLine: 'Create one per project or client, for example Project Falcon.',
    wordListSet: 'Project Falcon names',
    templateName: 'Weekly Update',
  },
  legal: {
    triggers: '/sig, /depo, /ty',
    spokenName: 'deposition header',
    packSource: 'your firm',
    packName: 'Riverside Litigation Group',
    setName: 'Smith v. Jones',
    setLine: 'Create one per matter or client, for example Smith v. Jones.',
    wordListSet: 'Smith v. Jones names',
    templateName: 'Discovery Request',
  },
  healthcare: {
    triggers: '/sig, /soap, /ty',
    spokenName: 'normal exam',
    packSource: 'your practice',
    packName: 'Riverside Family Practice',
    setName: 'Cardiology clinic',
    setLine: 'Create one per clinic or specialty, for example Cardiology clinic.',
    wordListSet: "Dr Smith's names",
    templateName: 'Follow-up Visit',
  },
  finance: {
    triggers: '/sig, /dcf, /memo',
    spokenName: 'investment memo',
    packSource: 'your firm',
    packName: 'Riverside Capital Partners',
    setName: 'Acme acquisition',
    setLine: 'Create one per deal or client, for example Acme acquisition.',
    wordListSet: 'Acme deal names',
    templateName: 'Deal Summary',
  },
  insurance: {
    triggers: '/sig, /claim, /adj',
    spokenName: 'claim report',
    packSource: 'your claims team or carrier',
    packName: 'Lakeside Claims Unit',
    setName: 'Henderson roof claim',
    setLine: 'Create one per claim or insured, for example Henderson roof claim.',
    wordListSet: 'Lakeside adjusters',
    templateName: 'Site Inspection',
  },
};

// This build's examples.
export const examples: EditionExamples = EDITION_EXAMPLES[edition.id];
