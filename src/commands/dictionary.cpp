// The dictionary family: the terms and their bulk loads, vocabulary sets, the preloaded edition
// dictionary and its specialty boost, spelled words and the hand-over of the dictionary's prompt
// terms to the engine; with it, the correction pairs and learning from the user's edits
// (commands/learned_corrections.cpp).
#include <fmt/format.h>

#include "commands/families.h"
#include "commands/page_records.h"
#include "services/app_state/app_state.h"
#include "services/database/database_error.h"
#include "services/database/json_fields.h"
#include "services/database/records_json.h"
#include "services/dictionary/batch_terms.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/edition_dictionary.h"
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

using enum CommandMode;
using namespace records;

// Shared by the add and update commands so that both take a term in the same shape. The number in
// ArgGroup counts the entries and has to change with them, and read_term_fields has to read a new
// key too.
constexpr ArgGroup<5> kTermFieldArgs = {
    required<std::string>("term"),     required<std::vector<std::string>>("alternatives"),
    required<std::string>("category"), required<bool>("useInPrompt"),
    optional<std::string>("vocabSet"),
};

// Works for a declaration that contains the keys of kTermFieldArgs, whatever else it takes, such
// as the id of the update command. The word template before get is needed because the type of args
// depends on Decl. A missing vocabSet is passed on as an empty optional, not as an empty name.
template <const auto& Decl>
dictionary::TermFields read_term_fields(const Args<Decl>& args) {
  return {
      .term = args.template get<"term">(),
      .alternatives = args.template get<"alternatives">(),
      .category = args.template get<"category">(),
      .use_in_prompt = args.template get<"useInPrompt">(),
      .vocab_set = args.template get<"vocabSet">(),
  };
}

// The array under K read element by element; a bad element refuses the whole call.
template <Key K, const auto& Decl, class Read>
auto read_list(const Args<Decl>& args, Read read) {
  using Element =
      typename std::invoke_result_t<Read, const nlohmann::json&, const std::vector<std::string>&>::value_type;
  const auto value = args.template get<K>();
  // Builds the error without throwing it, so that both refusals below name the argument and the
  // command in the same words and differ in the reason alone.
  auto refuse = [&](std::string_view reason) {
    return ArgumentError(fmt::format("invalid args `{}` for command `{}`: {}", K.view(), args.command(), reason));
  };
  // Refusals leave as exceptions, so callers receive a plain vector and have no result to check.
  // Both callers read their list before they touch the database, so a refused call changes nothing
  // there: with 200 terms and a malformed third one, none is added.
  if (!value.is_array()) throw refuse(database::json_fields::invalid_type(value, "a sequence"));
  std::vector<Element> elements;
  elements.reserve(value.size());
  for (const nlohmann::json& element : value) {
    // The braces pass an empty list of strings as the reader's second argument, matching the
    // signature from which Element is derived.
    auto read_element = read(element, {});
    if (!read_element) throw refuse(read_element.error());
    // Elements keep the order of the array, so the services see the terms in the order the page
    // sent them.
    elements.push_back(std::move(*read_element));
  }
  return elements;
}

constexpr auto kGetDictionary = command("get_dictionary", Task, list_of(dictionary_term));
CommandResult get_dictionary(CommandContext& context, const Args<kGetDictionary>&) {
  auto terms = dictionary::get_dictionary(context.state.db);
  if (!terms) return std::unexpected(std::move(terms.error()));
  // The terms are written directly as JSON text, so this answer does not go through json_answer as
  // the counts and flags below do.
  return JsonText{dictionary::dictionary_terms_json_text(*terms)};
}

constexpr auto kAddDictionaryTerm = command("add_dictionary_term", Task, dictionary_term, kTermFieldArgs);
CommandResult add_dictionary_term(CommandContext& context, const Args<kAddDictionaryTerm>& args) {
  // The service is given the guarded database, not an opened one, so locking is left to it.
  // import_dictionary_terms is the one handler here that takes the lock itself.
  auto added = dictionary::add_dictionary_term(context.state.db, read_term_fields(args));
  if (!added) return std::unexpected(std::move(added.error()));
  return JsonText{dictionary::dictionary_term_json_text(*added)};
}

// Apart from vocabSet the term fields are required even when a single one changes, so a page sends
// the term's complete values and not a difference.
constexpr auto kUpdateDictionaryTerm =
    command("update_dictionary_term", Task, null, required<std::string>("id"), kTermFieldArgs);
CommandResult update_dictionary_term(CommandContext& context, const Args<kUpdateDictionaryTerm>& args) {
  const auto id = args.get<"id">();
  if (auto updated = dictionary::update_dictionary_term(context.state.db, id, read_term_fields(args)); !updated) {
    return std::unexpected(std::move(updated.error()));
  }
  return null_answer();
}

constexpr auto kDeleteDictionaryTerm = command("delete_dictionary_term", Task, flag, required<std::string>("id"));
CommandResult delete_dictionary_term(CommandContext& context, const Args<kDeleteDictionaryTerm>& args) {
  const auto id = args.get<"id">();
  auto deleted = dictionary::delete_dictionary_term(context.state.db, id);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // The result wraps a bool: the test above asks whether the call failed, and the star reads its
  // answer. A false reaches the page as an ordinary answer, not as an error.
  return json_answer(nlohmann::ordered_json(*deleted));
}

constexpr auto kDeleteDictionaryByCategory =
    command("delete_dictionary_by_category", Task, integer, required<std::string>("category"));
CommandResult delete_dictionary_by_category(CommandContext& context, const Args<kDeleteDictionaryByCategory>& args) {
  const auto category = args.get<"category">();
  auto deleted = dictionary::delete_dictionary_by_category(context.state.db, category);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // As with the flag above, a count of zero is a successful answer.
  return json_answer(nlohmann::ordered_json(*deleted));
}

// The argument is declared as raw JSON together with its element type: the type describes the list
// in the declarations, while the handler reads the elements itself through read_list.
constexpr auto kBatchAddDictionaryTerms =
    command("batch_add_dictionary_terms", Task, integer, required<nlohmann::json>("terms", list_of(batch_term_input)));
CommandResult batch_add_dictionary_terms(CommandContext& context, const Args<kBatchAddDictionaryTerms>& args) {
  const auto inputs = read_list<"terms">(args, dictionary::read_batch_term_input);
  auto count = dictionary::batch_add_dictionary_terms(context.state.db, inputs);
  if (!count) return std::unexpected(std::move(count.error()));
  return json_answer(nlohmann::ordered_json(*count));
}

constexpr auto kImportDictionaryTerms = command("import_dictionary_terms", Task, term_merge_counts,
                                                required<nlohmann::json>("terms", list_of(import_term_input)));
CommandResult import_dictionary_terms(CommandContext& context, const Args<kImportDictionaryTerms>& args) {
  auto inputs = read_list<"terms">(args, dictionary::read_import_term_input);
  // Remembers whether at least one term names a vocabulary set, which decides whether a notice
  // goes out after the merge.
  bool names_a_set = false;
  std::vector<database::DictionaryTerm> terms;
  terms.reserve(inputs.size());
  for (dictionary::ImportTermInput& input : inputs) {
    // This must come before vocab_set is moved into the term below. A name of blanks alone counts
    // as no set. The trimming serves this test and does not change the term, which keeps the name
    // as it was sent.
    names_a_set = names_a_set || !text::trim_white_space(input.vocab_set).empty();
    auto term = dictionary::new_dictionary_term(std::move(input.term), std::move(input.alternatives),
                                                std::move(input.category), input.use_in_prompt);
    // new_dictionary_term takes no set name, so the set is filled in afterwards; without this line
    // the imported terms would lose it.
    term.vocab_set = std::move(input.vocab_set);
    terms.push_back(std::move(term));
  }
  // Declared outside the block so that the counts outlive the lock.
  vocab_import::TermMergeCounts counts;
  {
    // The braces limit how long the library stays locked: it is released before the notice is sent
    // and the answer is built. The terms were prepared beforehand for the same effect.
    auto db = context.state.db->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto merged = vocab_import::merge_terms_into_dictionary(**db, terms);
    // Returning here also skips the notice, so a failed merge does not announce changed sets.
    if (!merged) return std::unexpected(fmt::format("Failed to import terms: {}", merged.error().display()));
    counts = *merged;
  }
  // The test looks at what was sent, not at the counts: an import that names a set sends the
  // notice even if the merge changed no term.
  if (names_a_set) dictionary::notify_vocab_sets_changed(context.shell());
  return json_answer(vocab_import::term_merge_counts_json(counts));
}

constexpr auto kAddSpelledWordsToDictionary = command("add_spelled_words_to_dictionary", Task, list_of(dictionary_term),
                                                      required<std::vector<std::string>>("words"));
CommandResult add_spelled_words_to_dictionary(CommandContext& context, const Args<kAddSpelledWordsToDictionary>& args) {
  const auto words = args.get<"words">();
  // The answer is the list of terms the service returns, in the same form as get_dictionary, and
  // not the words echoed back.
  auto added = dictionary::add_spelled_words_to_dictionary(context.state.db, words);
  if (!added) return std::unexpected(std::move(added.error()));
  return JsonText{dictionary::dictionary_terms_json_text(*added)};
}

constexpr auto kBoostSpecialtyTerms =
    command("boost_specialty_terms", Task, integer, required<std::string>("specialty"));
CommandResult boost_specialty_terms(CommandContext& context, const Args<kBoostSpecialtyTerms>& args) {
  const auto specialty = args.get<"specialty">();
  // Like the handlers above that add, edit or import terms, this one does not hand the engine on.
  // Switching or deleting a set, refreshing the context and ensuring the preloaded dictionary do.
  auto boosted = dictionary::boost_specialty_terms(context.state.db, specialty);
  if (!boosted) return std::unexpected(std::move(boosted.error()));
  return json_answer(nlohmann::ordered_json(*boosted));
}

constexpr auto kListVocabSets = command("list_vocab_sets", Task, list_of(vocab_set));
CommandResult list_vocab_sets(CommandContext& context, const Args<kListVocabSets>&) {
  auto sets = dictionary::list_vocab_sets(context.state.db);
  if (!sets) return std::unexpected(std::move(sets.error()));
  return json_answer(nlohmann::ordered_json(*sets));
}

constexpr auto kCreateVocabSet = command("create_vocab_set", Task, text, required<std::string>("name"));
CommandResult create_vocab_set(CommandContext& context, const Args<kCreateVocabSet>& args) {
  const auto name = args.get<"name">();
  auto created = dictionary::create_vocab_set(context.state.db, context.shell(), name);
  if (!created) return std::unexpected(std::move(created.error()));
  // A page should go by this text and not by the name it sent, since the answer is what the
  // service returned.
  return json_answer(nlohmann::ordered_json(*created));
}

constexpr auto kSetVocabSetActive =
    command("set_vocab_set_active", Task, null, required<std::string>("name"), required<bool>("active"));
CommandResult set_vocab_set_active(CommandContext& context, const Args<kSetVocabSetActive>& args) {
  const auto name = args.get<"name">();
  const auto active = args.get<"active">();
  // Takes the engine and the shell besides the database, because a switched set concerns
  // recognition and the open pages as well as the stored terms. Success carries no value, so the
  // page gets null.
  if (auto switched =
          dictionary::switch_vocab_set(context.state.db, context.state.engine, context.shell(), name, active);
      !switched) {
    return std::unexpected(std::move(switched.error()));
  }
  return null_answer();
}

constexpr auto kDeleteVocabSet = command("delete_vocab_set", Task, integer, required<std::string>("name"));
CommandResult delete_vocab_set(CommandContext& context, const Args<kDeleteVocabSet>& args) {
  const auto name = args.get<"name">();
  // Needs the same three parts as switching a set, but answers with a number, where zero is again
  // no error.
  auto deleted = dictionary::delete_vocab_set(context.state.db, context.state.engine, context.shell(), name);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return json_answer(nlohmann::ordered_json(*deleted));
}

constexpr auto kRefreshRecognitionContext = command("refresh_recognition_context", Task, text);
CommandResult refresh_recognition_context(CommandContext& context, const Args<kRefreshRecognitionContext>&) {
  // The local variable hides the type description called text that the declaration above uses, so
  // that type cannot be named inside this function.
  auto text = dictionary::rebuild_recognition_context(context.state.db, context.state.engine);
  if (!text) return std::unexpected(std::move(text.error()));
  return json_answer(nlohmann::ordered_json(*text));
}

constexpr auto kEnsurePreloadedDictionary =
    command("ensure_preloaded_dictionary", Task, integer, required<std::string>("category"));
CommandResult ensure_preloaded_dictionary(CommandContext& context, const Args<kEnsurePreloadedDictionary>& args) {
  const auto category = args.get<"category">();
  // The engine goes along with the database here, unlike in the other handlers that take a
  // category or a specialty.
  auto count = dictionary::ensure_preloaded_dictionary(context.state.db, context.state.engine, category);
  if (!count) return std::unexpected(std::move(count.error()));
  return json_answer(nlohmann::ordered_json(*count));
}

}  // namespace

void register_dictionary_commands(CommandRegistry& registry) {
  registry.add<kGetDictionary>(get_dictionary);
  registry.add<kAddDictionaryTerm>(add_dictionary_term);
  registry.add<kUpdateDictionaryTerm>(update_dictionary_term);
  registry.add<kDeleteDictionaryTerm>(delete_dictionary_term);
  registry.add<kDeleteDictionaryByCategory>(delete_dictionary_by_category);
  registry.add<kBatchAddDictionaryTerms>(batch_add_dictionary_terms);
  registry.add<kImportDictionaryTerms>(import_dictionary_terms);
  registry.add<kAddSpelledWordsToDictionary>(add_spelled_words_to_dictionary);
  registry.add<kBoostSpecialtyTerms>(boost_specialty_terms);
  registry.add<kListVocabSets>(list_vocab_sets);
  registry.add<kCreateVocabSet>(create_vocab_set);
  registry.add<kSetVocabSetActive>(set_vocab_set_active);
  registry.add<kDeleteVocabSet>(delete_vocab_set);
  registry.add<kRefreshRecognitionContext>(refresh_recognition_context);
  registry.add<kEnsurePreloadedDictionary>(ensure_preloaded_dictionary);
  // The correction commands are added from here, so a caller registers both groups with one call
  // and must not register the second one again.
  register_learned_correction_commands(registry);
}

}  // namespace ferrowhistle::commands
