#pragma once
// The clean-up switches of the transcription commands, read from their arguments.
#include "commands/command_decl.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/cleanup/postprocess.h"
#include "services/dictation/transcription_result.h"

namespace ferrowhistle::commands {

// Each may be left out or null.
inline constexpr ArgGroup<3> kPostprocessArgs = {optional<bool>("removeFillers"), optional<bool>("autoPunctuate"),
                                                 optional<bool>("snippetExpansion")};

// The switches, the engine language and the clean-up settings, read once before the work starts.
template <const auto& Decl>
cleanup::PostprocessOptions read_postprocess_options(const Args<Decl>& args, engine_init::EngineLifecycle& life,
                                                     const cleanup::CleanupSettings& settings) {
  return dictation::postprocess_options_from(args.template get<"removeFillers">(), args.template get<"autoPunctuate">(),
                                             args.template get<"snippetExpansion">(),
                                             dictation::is_english_language(life), settings.legal_citations.load());
}

}  // namespace ferrowhistle::commands
