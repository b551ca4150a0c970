// Dictation templates: the built-in ones, the user's own kept in local storage, and the document
// assembled from the dictated sections.
import type { EditionId } from '../../kit/editions';
import { guardedStorage } from '../../kit/store';

export interface TemplateSection {
  id: string;
  label: string;
  prompt: string;
  required: boolean;
}

export interface DictationTemplate {
  id: string;
  name: string;
  description: string;
  edition: EditionId;
  sections: TemplateSection[];
  custom?: boolean;
}

type SectionRow = [id: string, label: string, prompt: string, required: boolean];

function template(
  id: string,
  name: string,
  edition: EditionId,
  description: string,
  rows: SectionRow[],
): DictationTemplate {
  return {
    id,
    name,
    edition,
    description,
    sections: rows.map(([sectionId, label, prompt, required]) => ({ id: sectionId, label, prompt, required })),
  };
}

export const BUILT_IN_TEMPLATES: DictationTemplate[] = [
  template('email-draft', 'Email Draft', 'general', 'Dictate an email with recipient, subject, and body', [
    ['recipient', 'Recipient', 'Who is this email to?', true],
    ['subject', 'Subject', 'What is the subject?', true],
    ['body', 'Body', 'Dictate the email body', true],
    ['closing', 'Closing', 'Any closing remarks?', false],
  ]),
  template('meeting-notes', 'Meeting Notes', 'general', 'Structured notes with attendees, agenda, and action items', [
    ['attendees', 'Attendees', 'Who attended?', true],
    ['agenda', 'Agenda/Topics', 'What was discussed?', true],
    ['decisions', 'Decisions', 'What was decided?', false],
    ['actions', 'Action Items', 'What needs to be done and by whom?', true],
  ]),
  template('soap-note', 'SOAP Note', 'healthcare', 'Subjective, Objective, Assessment, Plan', [
    ['subjective', 'Subjective', 'Patient complaints, symptoms, history', true],
    ['objective', 'Objective', 'Vital signs, exam findings, test results', true],
    ['assessment', 'Assessment', 'Diagnosis, differential diagnoses', true],
    ['plan', 'Plan', 'Treatment plan, medications, follow-up', true],
  ]),
  template('patient-intake', 'Patient Intake', 'healthcare', 'New patient information collection', [
    ['demographics', 'Demographics', 'Patient name, DOB, contact info', true],
    ['chief-complaint', 'Chief Complaint', 'Primary reason for visit', true],
    ['history', 'Medical History', 'Past medical history, surgeries, allergies', true],
    ['medications', 'Current Medications', 'List current medications and dosages', false],
    ['social', 'Social History', 'Occupation, lifestyle, habits', false],
  ]),
  template('client-intake', 'Client Intake', 'legal', 'New client case information', [
    ['client-info', 'Client Information', 'Client name, contact, representation details', true],
    ['case-type', 'Case Type', 'Area of law, type of matter', true],
    ['facts', 'Key Facts', 'Relevant facts and timeline of events', true],
    ['parties', 'Opposing Parties', 'Other parties involved', false],
    ['relief', 'Relief Sought', 'What outcome does the client want?', true],
  ]),
  template('deposition-summary', 'Deposition Summary', 'legal', 'Summarize deposition testimony', [
    ['witness', 'Witness', 'Name and role of deponent', true],
    ['key-testimony', 'Key Testimony', 'Important statements and admissions', true],
    ['contradictions', 'Contradictions', 'Any inconsistencies or contradictions noted', false],
    ['follow-up', 'Follow-up Needed', 'Issues requiring further investigation', false],
  ]),
  template('investment-note', 'Investment Note', 'finance', 'Document investment analysis and recommendations', [
    ['security', 'Security/Asset', 'What security or asset is being analyzed?', true],
    ['thesis', 'Investment Thesis', 'Why is this an opportunity?', true],
    ['risks', 'Key Risks', 'What are the main risks?', true],
    ['recommendation', 'Recommendation', 'Buy, hold, or sell? Position sizing?', true],
  ]),
  template('claim-summary', 'Claim Summary', 'insurance', 'Document an insurance claim', [
    ['policyholder', 'Policyholder', 'Name, policy number, coverage type', true],
    ['incident', 'Incident Details', 'Date, location, and description of incident', true],
    ['damages', 'Damages/Losses', 'What was damaged or lost? Estimated value?', true],
    ['witnesses', 'Witnesses', 'Any witnesses or supporting documentation?', false],
    ['assessment', 'Initial Assessment', 'Coverage determination and next steps', true],
  ]),
];

// The built-in templates an edition offers: its own first, then the general ones.
export function builtInTemplates(edition: EditionId): DictationTemplate[] {
  const own = edition === 'general' ? [] : BUILT_IN_TEMPLATES.filter((item) => item.edition === edition);
  return [...own, ...BUILT_IN_TEMPLATES.filter((item) => item.edition === 'general')];
}

export const CUSTOM_TEMPLATES_KEY = 'ferrowhistle-custom-templates';

const storage = guardedStorage(() => (typeof localStorage === 'undefined' ? undefined : localStorage));

// The user's templates in stored order; an empty list when missing, unreadable or not a list.
export function readCustomTemplates(): DictationTemplate[] {
  try {
    const value: unknown = JSON.parse((storage.getItem(CUSTOM_TEMPLATES_KEY) as string | null) ?? '[]');
    if (!Array.isArray(value)) return [];
    return value
      .filter(
        (item): item is DictationTemplate =>
          typeof item === 'object' &&
          item !== null &&
          typeof item.id === 'string' &&
          typeof item.name === 'string' &&
          Array.isArray(item.sections),
      )
      .map((item) => ({ ...item, custom: true }));
  } catch {
    return [];
  }
}

function writeCustomTemplates(list: DictationTemplate[]): void {
  storage.setItem(CUSTOM_TEMPLATES_KEY, JSON.stringify(list));
}

// Stores the template, replacing one with the same id and putting it last.
export function saveCustomTemplate(saved: DictationTemplate): DictationTemplate[] {
  const list = [...readCustomTemplates().filter((item) => item.id !== saved.id), saved];
  writeCustomTemplates(list);
  return list;
}

export function deleteCustomTemplate(id: string): DictationTemplate[] {
  const list = readCustomTemplates().filter((item) => item.id !== id);
  writeCustomTemplates(list);
  return list;
}

// The lower-cased name with runs outside a–z and 0–9 turned into "-", trimmed of "-".
export function templateSlug(name: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return slug === '' ? 'template' : slug;
}

export interface TemplateForm {
  name: string;
  description: string;
  sections: { label: string; prompt: string }[];
}

export function canSaveTemplate(form: TemplateForm): boolean {
  return form.name.trim() !== '' && form.sections.some((section) => section.label.trim() !== '');
}

export function buildCustomTemplate(form: TemplateForm, edition: EditionId, nowMs: number): DictationTemplate {
  const name = form.name.trim();
  return {
    id: `custom-${templateSlug(name)}-${nowMs}`,
    name,
    description: form.description.trim() || 'Custom dictation template',
    edition,
    custom: true,
    sections: form.sections
      .map((section) => ({ label: section.label.trim(), prompt: section.prompt.trim() }))
      .filter((section) => section.label !== '')
      .map((section, index) => ({
        id: `sec-${index}`,
        label: section.label,
        prompt: section.prompt || section.label,
        required: false,
      })),
  };
}

// The name, an empty line, then each section with text as its label and ":", its text and an
// empty line; trailing white space removed.
export function assembleDocument(chosen: DictationTemplate, texts: Record<string, string>): string {
  const lines = [chosen.name, ''];
  for (const section of chosen.sections) {
    const text = texts[section.id] ?? '';
    if (text.trim() === '') continue;
    lines.push(`${section.label}:`, text, '');
  }
  return lines.join('\n').trimEnd();
}

export const KEPT_RECORDING = 'Your recording was kept as';

// The section's message for a failed take, and whether the kept recording can be shown.
export function sectionFailure(error: string): { message: string; keptRecording: boolean } {
  if (error.includes(KEPT_RECORDING)) {
    return { message: `${error} Your earlier text for this section is unchanged.`, keptRecording: true };
  }
  return {
    message:
      'This take could not be transcribed. Your earlier text for this section is unchanged. Record the section again to retry.',
    keptRecording: false,
  };
}

export const SCRATCH_IN_SECTION = '"Scratch that" works with the dictation shortcut. Nothing was changed here.';
export const VOICE_COMMAND_IN_SECTION = 'Voice commands run with the dictation shortcut. Nothing was changed here.';
export const EDIT_DISCARDED =
  'A section changed while you were editing, so the document was rebuilt from the sections.';
