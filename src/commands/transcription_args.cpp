/*
 * Joins the three optional switches of a command with two facts looked up at the moment of the
 * call, whether the dictation language is English and the legal-citation setting, into one options
 * value.
 */
#include "commands/transcription_args.h"

#include "services/dictation/transcription_result.h"

namespace ferrowhistle::commands {

cleanup::PostprocessOptions read_postprocess_options(const CommandArgs& args, AppState& state,
                                                     const cleanup::CleanupSettings& settings) {
  return dictation::postprocess_options_from(args.optional<bool>("removeFillers"), args.optional<bool>("autoPunctuate"),
                                             args.optional<bool>("snippetExpansion"),
                                             dictation::is_english_language(state), settings.legal_citations.load());
}

}  // namespace ferrowhistle::commands
