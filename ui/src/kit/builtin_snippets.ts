// The built-in text shortcut sets the main page seeds at start: a general set for everyone and one
// per edition. Written by hand for this program; a name in braces is a fill-in blank and a word
// between percent signs a macro, both filled by the core. Every one is case-sensitive.
import type { SnippetInput } from './commands';
import type { EditionId } from './editions';

const lines = (...parts: string[]) => parts.join('\n');

function set(category: string, entries: [string, string, string?][]): SnippetInput[] {
  return entries.map(([trigger, expansion, spoken]) => ({
    trigger,
    expansion,
    category,
    case_sensitive: true,
    ...(spoken ? { spoken_name: spoken } : {}),
  }));
}

export const GENERAL_SNIPPETS = set('general', [
  ['/sig', lines('Best regards,', '{name}', '{title}')],
  ['/ty', "Thank you for your time. Please don't hesitate to reach out if you have any questions."],
  ['/fup', 'Following up on our conversation from %date%. '],
  ['/today', '%date%'],
  ['/now', '%datetime%'],
]);

const INSURANCE = set('insurance', [
  [
    '/claim',
    lines(
      'CLAIM REPORT',
      '',
      'Date of Report: %date%',
      'Claim Number: {claim_number}',
      'Policy Number: {policy_number}',
      'Insured: {insured_name}',
      '',
      'Date of Loss: {date_of_loss}',
      'Type of Loss: {loss_type}',
      'Location of Loss: {loss_location}',
      '',
      'Description of Loss:',
      '{loss_description}',
      '',
      'Estimated Amount: ${amount}',
      'Adjuster: {adjuster_name}',
      'Status: {status}',
    ),
  ],
  [
    '/adj',
    lines(
      "ADJUSTER'S NOTES — %date%",
      'Claim: {claim_number}',
      'Insured: {insured_name}',
      'Contact: {contact_method}',
      '',
      'Summary of Contact:',
      '',
      'Action Items:',
      '',
      'Next Steps:',
      '',
      'Target Resolution Date:',
    ),
  ],
  [
    '/denial',
    lines(
      'Date: %date%',
      'Claim Number: {claim_number}',
      'Policy Number: {policy_number}',
      'Insured: {insured_name}',
      '',
      'RE: Coverage Determination',
      '',
      'We have completed our review of the claim referenced above. Based on the facts gathered and the terms of the policy, we are unable to provide coverage for this loss.',
      '',
      'Policy provision(s): {provisions}',
      '',
      'If you disagree with this determination, you may appeal in writing within {appeal_days} days of the date of this letter to:',
      '{appeals_address}',
      '',
      'Sincerely,',
    ),
  ],
  ['/datenote', lines('Date: %date%', 'Claim: {claim_number}', 'Insured: {insured_name}', 'Adjuster: {adjuster_name}')],
]);

const LEGAL = set('legal', [
  [
    '/depo',
    lines(
      'DEPOSITION OF {deponent}',
      'Case: {case_name}, No. {case_number}',
      'Date: %date%',
      'Location: {location}',
      'Appearances: {appearances}',
    ),
  ],
  [
    '/motion',
    lines(
      'IN THE {court}',
      '',
      '{plaintiff}, Plaintiff,',
      'v.',
      '{defendant}, Defendant.',
      '',
      'Case No. {case_number}',
      '',
      "{movant}'S MOTION FOR {relief}",
      '',
      '{movant} respectfully moves this Court for {relief}, and in support states as follows:',
      '',
      '1. {ground}',
    ),
  ],
  [
    '/appear',
    lines(
      'NOTICE OF APPEARANCE',
      '',
      'Case No. {case_number}',
      '',
      'PLEASE TAKE NOTICE that {attorney_name} hereby appears as counsel for {party} in the above-captioned matter.',
      '',
      'Dated: %date%',
    ),
  ],
  ['/billentry', '%date% - {timekeeper} - {hours} hrs - {description} - {task_code}'],
  ['/datenote', lines('Date: %date%', 'Matter: {matter_name}', 'Client: {client_name}', 'Attorney: {attorney_name}')],
]);

const HEALTHCARE = set('medical', [
  [
    '/soap',
    lines(
      'SUBJECTIVE:',
      '{subjective}',
      '',
      'OBJECTIVE:',
      '{objective}',
      '',
      'ASSESSMENT:',
      '{assessment}',
      '',
      'PLAN:',
      '{plan}',
    ),
    'soap note',
  ],
  [
    '/hpi',
    lines(
      'HISTORY OF PRESENT ILLNESS:',
      '{age}-year-old {sex} presenting with {chief_complaint} for {duration}. Onset {onset}. Severity {severity}. Associated symptoms: {associated_symptoms}.',
    ),
    'history of present illness',
  ],
  [
    '/ros',
    lines(
      'REVIEW OF SYSTEMS:',
      'Constitutional: {constitutional}',
      'Cardiovascular: {cardiovascular}',
      'Respiratory: {respiratory}',
      'Gastrointestinal: {gastrointestinal}',
      'Neurological: {neurological}',
      'All other systems reviewed and negative.',
    ),
    'review of systems',
  ],
  [
    '/pe',
    lines(
      'PHYSICAL EXAM:',
      'General: {general}',
      'HEENT: {heent}',
      'Cardiovascular: {cardiovascular}',
      'Lungs: {lungs}',
      'Abdomen: {abdomen}',
      'Extremities: {extremities}',
      'Neuro: {neuro}',
    ),
    'physical exam',
  ],
  ['/vitals', 'Vitals: BP {bp}, HR {hr}, RR {rr}, Temp {temp}, SpO2 {spo2}%, Weight {weight}.', 'vitals'],
  [
    '/rx',
    lines('Rx: {medication} {strength}', 'Sig: {directions}', 'Disp: {quantity}', 'Refills: {refills}'),
    'prescription',
  ],
  [
    '/datenote',
    lines('Date of Service: %date%', 'Patient: {patient_name}', 'Provider: {provider_name}'),
    'date of service',
  ],
]);

const FINANCE = set('finance', [
  [
    '/dcf',
    lines(
      'DISCOUNTED CASH FLOW ANALYSIS — {company}',
      'Date: %date%',
      'Projection period: {years} years',
      'Discount rate (WACC): {wacc}%',
      'Terminal growth rate: {terminal_growth}%',
      'Enterprise value: ${enterprise_value}',
    ),
  ],
  [
    '/dd',
    lines(
      'DUE DILIGENCE CHECKLIST — {company}',
      'Date: %date%',
      '',
      '[ ] Financial statements ({years} years)',
      '[ ] Tax returns',
      '[ ] Material contracts',
      '[ ] Litigation and claims',
      '[ ] Management and ownership',
      '[ ] Regulatory filings',
    ),
  ],
  [
    '/memo',
    lines(
      'INVESTMENT MEMORANDUM',
      'Date: %date%',
      'Company: {company}',
      'Prepared by: {analyst}',
      '',
      'Summary:',
      '{summary}',
      '',
      'Recommendation: {recommendation}',
    ),
  ],
  ['/datenote', lines('Date: %date%', 'Client: {client_name}', 'Account: {account_number}', 'Advisor: {advisor_name}')],
]);

const EDITION_SNIPPETS: Partial<Record<EditionId, SnippetInput[]>> = {
  insurance: INSURANCE,
  legal: LEGAL,
  healthcare: HEALTHCARE,
  finance: FINANCE,
};

export function editionSnippets(edition: EditionId): SnippetInput[] {
  return EDITION_SNIPPETS[edition] ?? [];
}
