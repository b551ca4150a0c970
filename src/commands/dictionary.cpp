// The dictionary family: the terms and their bulk loads, vocabulary sets, the preloaded edition
// dictionary and its specialty boost, the correction pairs, spelled words, the hand-over of the
// dictionary's prompt terms to the engine, and learning from the user's edits (progress, the
// learned corrections, undoing and forgetting them).
#include <fmt/format.h>

#include "commands/families.h"
#include "services/app_state/app_state.h"
#include "services/correction_learning/learn_from_edit.h"
#include "services/database/database_error.h"
#include "services/database/json_fields.h"
#include "services/database/records_json.h"
#include "services/dictionary/batch_terms.h"
#include "services/dictionary/correction_pairs.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/learned_corrections.h"
#include "services/dictionary/learning_targets.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/specialty_boost.h"
#include "services/dictionary/spelled_words.h"
#include "services/dictionary/term_deletion.h"
#include "services/dictionary/term_edits.h"
#include "services/dictionary/term_input.h"
#include "services/dictionary/vocab_sets.h"
#include "services/vocab_import/term_merge.h"
#include "util/trim.h"

namespace ferrowhistle::commands {
namespace {

dictionary::TermFields read_term_fields(const CommandArgs& args) {
  return {
      .term = args.required<std::string>("term"),
      .alternatives = args.required<std::vector<std::string>>("alternatives"),
      .category = args.required<std::string>("category"),
      .use_in_prompt = args.required<bool>("useInPrompt"),
      .vocab_set = args.optional<std::string>("vocabSet"),
  };
}

// The array under key read element by element; a bad element refuses the whole call.
template <class Read>
auto read_list(const CommandArgs& args, std::string_view key, Read read) {
  using Element =
      typename std::invoke_result_t<Read, const nlohmann::json&, const std::vector<std::string>&>::value_type;
  const auto value = args.required<nlohmann::json>(key);
  auto refuse = [&](std::string_view reason) {
    return ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", key, args.command(), reason));
  };
  if (!value.is_array()) throw refuse(database::json_fields::invalid_type(value, "a sequence"));
  std::vector<Element> elements;
  elements.reserve(value.size());
  for (const nlohmann::json& element : value) {
    auto read_element = read(element, {});
    if (!read_element) throw refuse(read_element.error());
    elements.push_back(std::move(*read_element));
  }
  return elements;
}

CommandResult get_dictionary(CommandContext& context, const CommandArgs&) {
  auto terms = dictionary::get_dictionary(context.state);
  if (!terms) return std::unexpected(std::move(terms.error()));
  return JsonText{dictionary::dictionary_terms_json_text(*terms)};
}

CommandResult add_dictionary_term(CommandContext& context, const CommandArgs& args) {
  auto added = dictionary::add_dictionary_term(context.state, read_term_fields(args));
  if (!added) return std::unexpected(std::move(added.error()));
  return JsonText{dictionary::dictionary_term_json_text(*added)};
}

CommandResult update_dictionary_term(CommandContext& context, const CommandArgs& args) {
  const auto id = args.required<std::string>("id");
  if (auto updated = dictionary::update_dictionary_term(context.state, id, read_term_fields(args)); !updated) {
    return std::unexpected(std::move(updated.error()));
  }
  return null_answer();
}

CommandResult delete_dictionary_term(CommandContext& context, const CommandArgs& args) {
  const auto id = args.required<std::string>("id");
  auto deleted = dictionary::delete_dictionary_term(context.state, id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return json_answer(nlohmann::ordered_json(*deleted));
}

CommandResult delete_dictionary_by_category(CommandContext& context, const CommandArgs& args) {
  const auto category = args.required<std::string>("category");
  auto deleted = dictionary::delete_dictionary_by_category(context.state, category);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return json_answer(nlohmann::ordered_json(*deleted));
}

CommandResult batch_add_dictionary_terms(CommandContext& context, const CommandArgs& args) {
  const auto inputs = read_list(args, "terms", dictionary::read_batch_term_input);
  auto count = dictionary::batch_add_dictionary_terms(context.state, inputs);
  if (!count) return std::unexpected(std::move(count.error()));
  return json_answer(nlohmann::ordered_json(*count));
}

CommandResult import_dictionary_terms(CommandContext& context, const CommandArgs& args) {
  auto inputs = read_list(args, "terms", dictionary::read_import_term_input);
  bool names_a_set = false;
  std::vector<database::DictionaryTerm> terms;
  terms.reserve(inputs.size());
  for (dictionary::ImportTermInput& input : inputs) {
    names_a_set = names_a_set || !text::trim_white_space(input.vocab_set).empty();
    auto term = dictionary::new_dictionary_term(std::move(input.term), std::move(input.alternatives),
                                                std::move(input.category), input.use_in_prompt);
    term.vocab_set = std::move(input.vocab_set);
    terms.push_back(std::move(term));
  }
  vocab_import::TermMergeCounts counts;
  {
    auto db = context.state.db->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto merged = vocab_import::merge_terms_into_dictionary(**db, terms);
    if (!merged) return std::unexpected(fmt::format("Failed to import terms: {}", merged.error().display()));
    counts = *merged;
  }
  if (names_a_set) dictionary::notify_vocab_sets_changed(context.shell);
  return json_answer(vocab_import::term_merge_counts_json(counts));
}

CommandResult add_spelled_words_to_dictionary(CommandContext& context, const CommandArgs& args) {
  const auto words = args.required<std::vector<std::string>>("words");
  auto added = dictionary::add_spelled_words_to_dictionary(context.state, words);
  if (!added) return std::unexpected(std::move(added.error()));
  return JsonText{dictionary::dictionary_terms_json_text(*added)};
}

CommandResult boost_specialty_terms(CommandContext& context, const CommandArgs& args) {
  const auto specialty = args.required<std::string>("specialty");
  auto boosted = dictionary::boost_specialty_terms(context.state, specialty);
  if (!boosted) return std::unexpected(std::move(boosted.error()));
  return json_answer(nlohmann::ordered_json(*boosted));
}

CommandResult list_vocab_sets(CommandContext& context, const CommandArgs&) {
  auto sets = dictionary::list_vocab_sets(context.state);
  if (!sets) return std::unexpected(std::move(sets.error()));
  return json_answer(nlohmann::ordered_json(*sets));
}

CommandResult create_vocab_set(CommandContext& context, const CommandArgs& args) {
  const auto name = args.required<std::string>("name");
  auto created = dictionary::create_vocab_set(context.state, context.shell, name);
  if (!created) return std::unexpected(std::move(created.error()));
  return json_answer(nlohmann::ordered_json(*created));
}

CommandResult set_vocab_set_active(CommandContext& context, const CommandArgs& args) {
  const auto name = args.required<std::string>("name");
  const auto active = args.required<bool>("active");
  if (auto switched = dictionary::switch_vocab_set(context.state, context.shell, name, active); !switched) {
    return std::unexpected(std::move(switched.error()));
  }
  return null_answer();
}

CommandResult delete_vocab_set(CommandContext& context, const CommandArgs& args) {
  const auto name = args.required<std::string>("name");
  auto deleted = dictionary::delete_vocab_set(context.state, context.shell, name);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return json_answer(nlohmann::ordered_json(*deleted));
}

CommandResult refresh_recognition_context(CommandContext& context, const CommandArgs&) {
  auto text = dictionary::rebuild_recognition_context(context.state);
  if (!text) return std::unexpected(std::move(text.error()));
  return json_answer(nlohmann::ordered_json(*text));
}

CommandResult ensure_preloaded_dictionary(CommandContext& context, const CommandArgs& args) {
  const auto category = args.required<std::string>("category");
  auto count = dictionary::ensure_preloaded_dictionary(context.state, category);
  if (!count) return std::unexpected(std::move(count.error()));
  return json_answer(nlohmann::ordered_json(*count));
}

CommandResult get_dictionary_corrections(CommandContext& context, const CommandArgs&) {
  std::vector<dictionary::CorrectionPair> pairs;
  {
    auto db = context.state.db->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto rows = dictionary::load_active_dictionary_terms(**db);
    if (!rows) return std::unexpected(fmt::format("Failed to get corrections: {}", rows.error().display()));
    pairs = dictionary::build_correction_pairs(std::move(*rows));
  }
  return json_answer(dictionary::correction_pairs_json(pairs));
}

CommandResult learn_from_edit(CommandContext& context, const CommandArgs& args) {
  const auto original = args.required<std::string>("original");
  const auto edited = args.required<std::string>("edited");
  auto learned = correction_learning::learn_from_edit(context.state, original, edited);
  if (!learned) return std::unexpected(std::move(learned.error()));
  return json_answer(correction_learning::edit_learning_json(*learned));
}

CommandResult get_learning_progress(CommandContext& context, const CommandArgs&) {
  auto targets = dictionary::get_learning_progress(context.state);
  if (!targets) return std::unexpected(std::move(targets.error()));
  return json_answer(dictionary::learning_targets_json(*targets));
}

CommandResult get_learned_corrections(CommandContext& context, const CommandArgs&) {
  auto candidates = dictionary::get_learned_corrections(context.state);
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  return json_answer(nlohmann::ordered_json(*candidates));
}

CommandResult delete_learned_correction(CommandContext& context, const CommandArgs& args) {
  const auto id = args.required<std::int64_t>("id");
  auto deleted = dictionary::delete_learned_correction(context.state, id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return json_answer(nlohmann::ordered_json(*deleted));
}

CommandResult forget_learning_target(CommandContext& context, const CommandArgs& args) {
  const auto target = args.required<std::string>("target");
  auto forgotten = dictionary::forget_learning_target(context.state, target);
  if (!forgotten) return std::unexpected(std::move(forgotten.error()));
  return json_answer(nlohmann::ordered_json(*forgotten));
}

}  // namespace

void register_dictionary_commands(CommandRegistry& registry) {
  registry.add("get_dictionary", get_dictionary);
  registry.add("add_dictionary_term", add_dictionary_term);
  registry.add("update_dictionary_term", update_dictionary_term);
  registry.add("delete_dictionary_term", delete_dictionary_term);
  registry.add("delete_dictionary_by_category", delete_dictionary_by_category);
  registry.add("batch_add_dictionary_terms", batch_add_dictionary_terms);
  registry.add("import_dictionary_terms", import_dictionary_terms);
  registry.add("add_spelled_words_to_dictionary", add_spelled_words_to_dictionary);
  registry.add("boost_specialty_terms", boost_specialty_terms);
  registry.add("list_vocab_sets", list_vocab_sets);
  registry.add("create_vocab_set", create_vocab_set);
  registry.add("set_vocab_set_active", set_vocab_set_active);
  registry.add("delete_vocab_set", delete_vocab_set);
  registry.add("refresh_recognition_context", refresh_recognition_context);
  registry.add("ensure_preloaded_dictionary", ensure_preloaded_dictionary);
  registry.add("get_dictionary_corrections", get_dictionary_corrections);
  registry.add("learn_from_edit", learn_from_edit);
  registry.add("get_learning_progress", get_learning_progress);
  registry.add("get_learned_corrections", get_learned_corrections);
  registry.add("delete_learned_correction", delete_learned_correction);
  registry.add("forget_learning_target", forget_learning_target);
}

}  // namespace ferrowhistle::commands
