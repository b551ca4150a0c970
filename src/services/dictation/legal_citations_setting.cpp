/*
 * Stores the switch before telling the pages, and after the library is read repeats the value only
 * if it counts as chosen.
 */
#include "services/dictation/legal_citations_setting.h"

#include "platform/shell.h"

namespace ferrowhistle::dictation {

void LegalCitationsSetting::set(bool on) {
  stored_.set(on);
  shell_.emit_all(kLegalCitationsChangedEvent, on);
}

void LegalCitationsSetting::library_read() {
  const SwitchState state = stored_.state();
  if (state.known == SwitchKnown::Chosen) shell_.emit_all(kLegalCitationsChangedEvent, state.on);
}

}  // namespace ferrowhistle::dictation
