// The medical specialties of the healthcare edition, and the boost of a chosen specialty's terms.
import { invoke } from './shell';
import { warnError } from './warn';

export const SPECIALTIES: [string, string][] = [
  ['general', 'General / No Specialty Boost'],
  ['allergy-immunology', 'Allergy & Immunology'],
  ['cardiology', 'Cardiology'],
  ['dental', 'Dental / Oral Health'],
  ['dermatology', 'Dermatology'],
  ['emergency', 'Emergency Medicine'],
  ['endocrinology', 'Endocrinology'],
  ['ent', 'ENT / Otolaryngology'],
  ['gastroenterology', 'Gastroenterology'],
  ['genetics', 'Genetics'],
  ['geriatrics', 'Geriatrics'],
  ['hematology', 'Hematology'],
  ['infectious', 'Infectious Disease'],
  ['nephrology', 'Nephrology'],
  ['neurology', 'Neurology'],
  ['nursing', 'Nursing'],
  ['obgyn', 'OB/GYN'],
  ['oncology', 'Oncology'],
  ['ophthalmology', 'Ophthalmology'],
  ['orthopedics', 'Orthopedics'],
  ['pain-medicine', 'Pain Medicine'],
  ['pathology', 'Pathology'],
  ['pediatrics', 'Pediatrics'],
  ['psychiatry', 'Psychiatry / Behavioral Health'],
  ['pulmonology', 'Pulmonology'],
  ['radiology', 'Radiology / Imaging'],
  ['rehabilitation', 'PT / Rehabilitation'],
  ['rheumatology', 'Rheumatology'],
  ['speech-language', 'Speech-Language Pathology'],
  ['surgery', 'Surgery'],
  ['urology', 'Urology'],
  ['vascular', 'Vascular Surgery'],
];

// Boosts the specialty's terms and rebuilds what recognition is told; failures are only logged.
export async function applySpecialty(specialty: string): Promise<void> {
  await invoke('boost_specialty_terms', { specialty }).catch(warnError('Failed to boost specialty terms'));
  await invoke('refresh_recognition_context').catch(warnError('Failed to refresh the recognition context'));
  await invoke('reload_engine_hotwords').catch(warnError('Failed to reload the engine hotwords'));
}
