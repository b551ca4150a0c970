// The correction pairs and learning from the user's edits: progress, the learned corrections,
// undoing and forgetting them. Registered with the dictionary's commands.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/families.h"
#include "commands/page_records.h"
#include "services/app_state/app_state.h"
#include "services/correction_learning/learn_from_edit.h"
#include "services/database/database_error.h"
#include "services/database/records_json.h"
#include "services/dictionary/correction_pairs.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/learned_corrections.h"
#include "services/dictionary/learning_targets.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// The states of single targets nest inside the EditLearning answer: touched_targets is the type of
// its "targets" field, beside the two plain counts.
constexpr Field kTouchedTarget[] = {
    {"target", text}, {"state", learning_state}, {"count", integer}, {"threshold", integer}};
constexpr Type touched_target = record("TouchedTarget", kTouchedTarget);
constexpr Type touched_targets = list_of(touched_target);
constexpr Field kEditLearning[] = {{"recorded", integer}, {"active", integer}, {"targets", touched_targets}};

// Each pair is [alternative, term]: what recognition may hear and what is written instead.
constexpr Type kCorrectionPairTypes[] = {text, text};
constexpr Type correction_pair = tuple(kCorrectionPairTypes);
constexpr auto kGetDictionaryCorrections = command("get_dictionary_corrections", Task, list_of(correction_pair));
CommandResult get_dictionary_corrections(CommandContext& context, const Args<kGetDictionaryCorrections>&) {
  // Declared outside the locked block so that the pairs outlive it: the rows are read and paired
  // under the lock, while the JSON is written after its release.
  std::vector<dictionary::CorrectionPair> pairs;
  {
    auto db = context.state.db->lock();
    // The lock gives access to a handle that may be empty. One dereference tests whether a
    // database is open, the second reaches it, so this check must come before any use of **db.
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto rows = dictionary::load_active_dictionary_terms(**db);
    if (!rows) return std::unexpected(fmt::format("Failed to get corrections: {}", rows.error().display()));
    // The rows are given up to the builder and must not be read after this line.
    pairs = dictionary::build_correction_pairs(std::move(*rows));
  }
  return json_answer(dictionary::correction_pairs_json(pairs));
}

constexpr auto kLearnFromEdit = command("learn_from_edit", Task, record("EditLearning", kEditLearning),
                                        required<std::string>("original"), required<std::string>("edited"));
CommandResult learn_from_edit(CommandContext& context, const Args<kLearnFromEdit>& args) {
  const auto original = args.get<"original">();
  const auto edited = args.get<"edited">();
  // The shared database handle is passed on without being locked here, together with the engine,
  // so no lock is held by this function when the learning starts.
  auto learned = correction_learning::learn_from_edit(context.state.db, context.state.engine, original, edited);
  // The error text goes to the page as it is, without a sentence of this command's own in front,
  // unlike the failure in get_dictionary_corrections.
  if (!learned) return std::unexpected(std::move(learned.error()));
  return json_answer(correction_learning::edit_learning_json(*learned));
}

constexpr auto kGetLearningProgress = command("get_learning_progress", Task, list_of(learning_target));
CommandResult get_learning_progress(CommandContext& context, const Args<kGetLearningProgress>&) {
  // As in learn_from_edit, the unlocked handle is handed over and the error text is passed on
  // unchanged.
  auto targets = dictionary::get_learning_progress(context.state.db);
  if (!targets) return std::unexpected(std::move(targets.error()));
  return json_answer(dictionary::learning_targets_json(*targets));
}

// This table describes the fields of one candidate, while the answer itself is written by the JSON
// conversion of the candidate type. A field added to one needs adding to the other, as nothing in
// this function compares them.
constexpr Field kCorrectionCandidate[] = {
    {"id", integer},      {"original", text},   {"corrected", text},  {"occurrence_count", integer},
    {"auto_added", flag}, {"created_at", text}, {"updated_at", text},
};
constexpr Type correction_candidate = record("CorrectionCandidate", kCorrectionCandidate);
constexpr auto kGetLearnedCorrections = command("get_learned_corrections", Task, list_of(correction_candidate));
CommandResult get_learned_corrections(CommandContext& context, const Args<kGetLearnedCorrections>&) {
  auto candidates = dictionary::get_learned_corrections(context.state.db);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  return json_answer(nlohmann::ordered_json(*candidates));
}

constexpr auto kDeleteLearnedCorrection =
    command("delete_learned_correction", Task, flag, required<std::int64_t>("id"));
CommandResult delete_learned_correction(CommandContext& context, const Args<kDeleteLearnedCorrection>& args) {
  const auto id = args.get<"id">();
  auto deleted = dictionary::delete_learned_correction(context.state.db, id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // The flag is the result of a call that succeeded: a false is sent as an ordinary answer, and
  // only a failed call becomes an error.
  return json_answer(nlohmann::ordered_json(*deleted));
}

constexpr auto kForgetLearningTarget =
    command("forget_learning_target", Task, integer, required<std::string>("target"));
CommandResult forget_learning_target(CommandContext& context, const Args<kForgetLearningTarget>& args) {
  const auto target = args.get<"target">();
  // Forgetting a target takes the engine as well as the database, as learning from an edit does,
  // whereas deleting one learned correction takes the database alone.
  auto forgotten = dictionary::forget_learning_target(context.state.db, context.state.engine, target);
  if (!forgotten) return std::unexpected(std::move(forgotten.error()));
  return json_answer(nlohmann::ordered_json(*forgotten));
}

}  // namespace

// Each handler is registered with the declaration its own Args type names, so the two must be
// changed together. The handlers return their result directly, hence add and not add_deferred.
// This function stands outside the unnamed namespace so that other sources can link to it.
void register_learned_correction_commands(CommandRegistry& registry) {
  registry.add<kGetDictionaryCorrections>(get_dictionary_corrections);
  registry.add<kLearnFromEdit>(learn_from_edit);
  registry.add<kGetLearningProgress>(get_learning_progress);
  registry.add<kGetLearnedCorrections>(get_learned_corrections);
  registry.add<kDeleteLearnedCorrection>(delete_learned_correction);
  registry.add<kForgetLearningTarget>(forget_learning_target);
}

}  // namespace ferrowhistle::commands
