/*
 * Builds prompt terms from the database and moves them into the loaded engine, each slot locked in
 * a block of its own. A database or computation error returns before the engine slot is touched.
 * The second function serves callers that have nothing to do about an error.
 */
#include "services/dictionary/recognition_context.h"

#include <optional>
#include <utility>

#include "core/log.h"
#include "services/database/database_error.h"
#include "services/engine/speech_engine.h"
#include "services/whisper/prompt_term_queries.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

}  // namespace

std::expected<std::string, std::string> rebuild_recognition_context(const DatabaseSlot& db_slot,
                                                                    const EngineSlot& engine_slot) {
  engine::PromptTerms terms;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto computed = whisper::compute_engine_prompt_terms(**db);
    if (!computed) return std::unexpected(std::move(computed.error()));
    terms = std::move(*computed);
  }
  // Taken before terms is moved into the engine, because the same text is also the return value.
  std::string text = terms.text.value_or(std::string());
  // An absent text and an empty one both reach the engine as absent, while the caller gets an
  // empty string for either.
  if (text.empty()) terms.text.reset();
  {
    auto engine = engine_slot->lock();
    if (*engine) (*engine)->set_prompt_terms(std::move(terms));
  }
  return text;
}

void rebuild_recognition_context_after(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                       std::string_view change) {
  if (auto rebuilt = rebuild_recognition_context(db_slot, engine_slot); !rebuilt) {
    kLog.warn("{}: recognition context refresh failed: {}", change, rebuilt.error());
  }
}

}  // namespace ferrowhistle::dictionary
