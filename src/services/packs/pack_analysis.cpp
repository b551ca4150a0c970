/*
 * Compares a pack with the vocabulary already on this device and sorts its entries into those that
 * can be imported and those that clash, with a reason for each clash. A snapshot of the database
 * is taken first; the analysis then works on that snapshot and the parsed pack alone, and writes
 * nothing. Entries are taken in pack order, and an accepted one counts against those after it, so
 * the first of two rivals wins. Comparisons use normalised keys, while the results keep readable
 * text.
 */
#include "services/packs/pack_analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "services/database/list_queries.h"
#include "services/database/row_readers.h"
#include "services/dictionary/term_key.h"
#include "services/dictionary/vocab_sets.h"
#include "services/expander/spoken_names.h"
#include "services/packs/pack_store.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::packs {
namespace {

using database::Database;
using database::Result;

bool any_char(std::string_view text, bool (*test)(char32_t)) {
  for (char32_t c : utf8::decode_all(text)) {
    if (test(c)) return true;
  }
  return false;
}

bool is_control_char(char32_t c) { return text::is_control(c); }
// Tabs and line breaks are let through because an expansion may span several lines.
bool is_expansion_control(char32_t c) { return text::is_control(c) && c != '\t' && c != '\n' && c != '\r'; }
// A trigger has to be one unbroken run of characters, so whitespace inside it is refused as well.
bool is_trigger_breaker(char32_t c) { return c <= 0x20 || text::is_control(c) || text::is_white_space(c); }

std::string trimmed_end(std::string_view text) { return std::string(text::trim_white_space_end(text)); }

// The set name this device gives a pack set whose name is taken: "name (pack)", then numbered.
std::string free_set_name(const std::string& set_name, std::string_view pack_name,
                          const std::unordered_set<std::string>& taken) {
  // Names are compared by lower-cased key, so "Notes" is taken when "notes" exists.
  if (!taken.contains(text_key(set_name))) return set_name;
  const std::string first =
      trimmed_end(utf8::first_chars(fmt::format("{} ({})", set_name, pack_name), dictionary::kMaxVocabSetNameChars));
  if (!taken.contains(text_key(first))) return first;
  for (int number = 2; number <= 999; ++number) {
    // The base is shortened to make room for the number, and the suffix is plain ASCII, so its
    // byte size equals its character count. For set "Notes" in pack "Clinic", with both "Notes"
    // and "Notes (Clinic)" taken, the first candidate is "Notes (Clinic) 2".
    const std::string suffix = fmt::format(" {}", number);
    std::string candidate =
        trimmed_end(utf8::first_chars(first, dictionary::kMaxVocabSetNameChars - suffix.size())) + suffix;
    if (!taken.contains(text_key(candidate))) return candidate;
  }
  return first;
}

// One pass over one pack. It keeps references to the pack and the snapshot, so both must outlive
// it, and run() moves the result out, so an instance serves a single run.
class Analyser {
 public:
  Analyser(const PackFile& pack, const LocalVocabulary& local)
      : pack_(pack), local_(local), taken_sets_(local.set_name_keys) {
    // Commands are counted for the report and otherwise left alone.
    result_.commands_skipped = pack.command_count;
  }

  PackAnalysis run() {
    for (const auto& set : pack_.sets) add_set(set);
    for (const auto& shortcut : pack_.shortcuts) add_shortcut(shortcut);
    return std::move(result_);
  }

 private:
  void clash(std::string_view kind, std::string item, std::string reason) {
    result_.clashes.push_back({std::string(kind), std::move(item), std::move(reason)});
  }

  void add_set(const PackSet& set) {
    // A set whose name fails validation is not lost: its terms go under the pack's name, cut to
    // the permitted length.
    auto valid = dictionary::validate_vocab_set_name(set.name);
    const std::string name =
        valid ? std::move(*valid) : utf8::first_chars(pack_.name, dictionary::kMaxVocabSetNameChars);
    const std::string set_key = text_key(name);
    std::vector<PackTerm> accepted;
    for (const auto& term : set.terms) {
      if (auto kept = check_term(term, set_key)) accepted.push_back(std::move(*kept));
    }
    // A set left without terms takes no name and does not appear in the result.
    if (accepted.empty()) return;
    // Sets whose names differ only in case are merged under the first one's name: "Law" followed
    // by "law" gives one set "Law" with the terms of both.
    if (const auto earlier = set_positions_.find(set_key); earlier != set_positions_.end()) {
      auto& terms = result_.sets[earlier->second].terms;
      terms.insert(terms.end(), std::make_move_iterator(accepted.begin()), std::make_move_iterator(accepted.end()));
      return;
    }
    std::string local_name = free_set_name(name, pack_.name, taken_sets_);
    // Reserves the chosen name, so that a later set of this pack cannot be given the same one.
    taken_sets_.insert(text_key(local_name));
    // The index is noted before the push, when the size equals the position the new set will get.
    set_positions_.emplace(set_key, result_.sets.size());
    result_.sets.push_back({name, std::move(local_name), std::move(accepted)});
  }

  // The reason an alternative stops its term, or nothing; a kept one is appended to kept.
  std::optional<std::string> check_alternative(std::string_view raw, const std::string& own_key,
                                               std::vector<std::string>& kept, std::vector<std::string>& kept_keys) {
    // Two outcomes differ here: an alternative that is unusable, equal to its own term or repeated
    // is dropped quietly, while one that conflicts with another entry refuses the whole term.
    auto alternative = clean_pack_text(raw);
    if (!alternative) return std::nullopt;
    std::string key = dictionary::term_key(*alternative);
    if (key == own_key || std::find(kept_keys.begin(), kept_keys.end(), key) != kept_keys.end()) return std::nullopt;
    // A word that is itself a term, on this device or accepted earlier from the pack, must not
    // also be rewritten into something else.
    if (local_.term_keys.contains(key) || accepted_terms_.contains(key)) {
      return fmt::format("\"{}\" is a term in your dictionary", *alternative);
    }
    if (const auto local = local_.alternative_terms.find(key);
        local != local_.alternative_terms.end() && dictionary::term_key(local->second) != own_key) {
      return fmt::format("\"{}\" already changes to {}", *alternative, local->second);
    }
    // An alternative may recur when it leads to the same term, which happens when a term is listed
    // in two sets with the same alternatives.
    if (const auto packed = pack_alternatives_.find(key);
        packed != pack_alternatives_.end() && dictionary::term_key(packed->second) != own_key) {
      return fmt::format("\"{}\" also changes to {} in the pack", *alternative, packed->second);
    }
    kept.push_back(std::move(*alternative));
    kept_keys.push_back(std::move(key));
    return std::nullopt;
  }

  std::optional<PackTerm> check_term(const PackTerm& term, const std::string& set_key) {
    auto cleaned = clean_pack_text(term.term);
    if (!cleaned) {
      ++result_.invalid;
      return std::nullopt;
    }
    const std::string key = dictionary::term_key(*cleaned);
    auto refuse = [&](std::string reason) {
      clash("term", *cleaned, std::move(reason));
      return std::nullopt;
    };
    // The pair includes the set, so a term may appear in two different sets but not twice in one.
    // Just accepted terms are recorded, so a repeat of a refused term is judged afresh and gets
    // its own reason.
    if (accepted_pairs_.contains({set_key, key})) return refuse("Listed twice in the pack");
    if (local_.term_keys.contains(key)) return refuse("Already in your dictionary");
    if (const auto local = local_.alternative_terms.find(key); local != local_.alternative_terms.end()) {
      return refuse(fmt::format("Your dictionary already changes it to {}", local->second));
    }
    std::vector<std::string> kept;
    std::vector<std::string> kept_keys;
    // Alternatives beyond this limit are neither checked nor imported, and no clash is reported
    // for them.
    const std::size_t considered = std::min(term.alternatives.size(), kMaxConsideredAlternatives);
    for (std::size_t index = 0; index < considered; ++index) {
      if (auto reason = check_alternative(term.alternatives[index], key, kept, kept_keys)) return refuse(*reason);
    }
    // The reverse of the alternative check: an earlier term already rewrites this word, so
    // accepting it would make it both a term and a replaced word.
    if (const auto packed = pack_alternatives_.find(key); packed != pack_alternatives_.end()) {
      return refuse(fmt::format("The pack also changes it to {}", packed->second));
    }
    // Recorded after the last possible refusal, so a refused term does not block later ones.
    accepted_pairs_.insert({set_key, key});
    accepted_terms_.insert(key);
    for (const auto& alternative_key : kept_keys) pack_alternatives_[alternative_key] = *cleaned;
    return PackTerm{*cleaned, std::move(kept), normalize_pack_category(term.category), term.use_in_prompt};
  }

  static bool usable_shortcut(const PackShortcut& shortcut, std::string_view trigger) {
    // Trimming serves this emptiness test alone; the expansion is imported with its spaces as
    // written.
    if (text::trim_white_space(shortcut.expansion).empty()) return false;
    if (utf8::scalar_count(shortcut.expansion) > kMaxExpansionChars) return false;
    if (any_char(shortcut.expansion, is_expansion_control)) return false;
    return !trigger.empty() && utf8::scalar_count(trigger) <= kMaxTriggerChars &&
           !any_char(trigger, is_trigger_breaker);
  }

  void add_shortcut(const PackShortcut& shortcut) {
    const std::string trigger(text::trim_white_space(shortcut.trigger));
    // Unusable shortcuts add to a count instead of being listed as clashes.
    if (!usable_shortcut(shortcut, trigger)) {
      ++result_.invalid;
      return;
    }
    const std::string key = text_key(trigger);
    // Case is ignored here even for a case-sensitive shortcut, so ";Sig" and ";sig" clash.
    if (accepted_triggers_.contains(key)) return clash("shortcut", trigger, "Listed twice in the pack");
    if (local_.trigger_keys.contains(key)) {
      return clash("shortcut", trigger, "You already have a shortcut with this trigger");
    }
    // Searching the lower-cased text also finds "%Clipboard%" and other spellings by case.
    if (text_key(shortcut.expansion).find("%clipboard%") != std::string::npos) {
      return clash("shortcut", trigger, "Inserts your clipboard, so it is not imported from a pack");
    }
    std::string spoken = expander::clean_spoken_name(shortcut.spoken_name);
    const std::string normalised = expander::normalize_spoken_name(spoken);
    // A shortcut without a spoken name skips both uniqueness checks, so many of them can coexist.
    if (!normalised.empty()) {
      if (const auto holder = local_.spoken_name_triggers.find(normalised);
          holder != local_.spoken_name_triggers.end()) {
        return clash("shortcut", trigger,
                     fmt::format("The spoken name \"{}\" is already used by {}", spoken, holder->second));
      }
      if (accepted_spoken_.contains(normalised)) {
        return clash("shortcut", trigger, fmt::format("The spoken name \"{}\" is listed twice in the pack", spoken));
      }
      // Safe to reserve now, since nothing below refuses the shortcut.
      accepted_spoken_.insert(normalised);
    }
    accepted_triggers_.insert(key);
    const std::string_view category = text::trim_white_space(shortcut.category);
    // An empty category becomes "general"; a longer one is cut to 40 characters.
    result_.shortcuts.push_back({trigger, shortcut.expansion,
                                 category.empty() ? std::string("general") : utf8::first_chars(category, 40),
                                 shortcut.case_sensitive, std::move(spoken)});
  }

  const PackFile& pack_;
  const LocalVocabulary& local_;
  PackAnalysis result_;
  // Starts as a copy of the device's set names and grows with the names given out in this run.
  std::unordered_set<std::string> taken_sets_;
  // Key of a pack set's name to its index in result_.sets; an index stays valid when that vector
  // grows.
  std::unordered_map<std::string, std::size_t> set_positions_;
  // Set key and term key together, for duplicates within one set; accepted_terms_ holds the term
  // keys regardless of set.
  std::set<std::pair<std::string, std::string>> accepted_pairs_;
  std::unordered_set<std::string> accepted_terms_;
  std::unordered_map<std::string, std::string> pack_alternatives_;  // alternative key -> accepted term
  std::unordered_set<std::string> accepted_triggers_;
  std::unordered_set<std::string> accepted_spoken_;
};

}  // namespace

std::optional<std::string> clean_pack_text(std::string_view text) {
  std::string cleaned = text::join_words(text::split_words(text));
  // The limits apply to the text after it has been split into words and rejoined, not to the raw
  // input.
  if (cleaned.empty() || utf8::scalar_count(cleaned) > kMaxCleanTextChars || any_char(cleaned, is_control_char)) {
    return std::nullopt;
  }
  return cleaned;
}

std::string text_key(std::string_view text) { return text::lowercase_full(text); }

// Rows from the previous import of this pack are left out, so importing it again does not clash
// with its own earlier entries. The first database error ends the snapshot; no partial one is
// returned.
Result<LocalVocabulary> snapshot_local_vocabulary(Database& db, const std::optional<database::PackSummary>& previous) {
  // Without an earlier import nothing is left out (the user's own rows have the empty pack id).
  const std::string_view only_others = previous ? " WHERE pack_id != ?1" : "";
  LocalVocabulary local;

  auto terms = db.prepare(fmt::format("SELECT {}\nFROM dictionary{}", database::kDictionaryTermColumns, only_others));
  if (!terms) return std::unexpected(terms.error());
  // The placeholder exists just when the WHERE clause was added, so binding follows the same
  // condition.
  if (previous) {
    if (auto bound = terms->bind_text(1, previous->id); !bound) return std::unexpected(bound.error());
  }
  for (;;) {
    auto row = terms->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto term = database::read_dictionary_term_row(*terms);
    if (!term) return std::unexpected(term.error());
    const std::string trimmed(text::trim_white_space(term->term));
    for (const auto& alternative : term->alternatives) {
      std::string key = dictionary::term_key(alternative);
      // If two terms share an alternative, the first row read keeps it, and clash messages name
      // that term.
      if (!key.empty()) local.alternative_terms.try_emplace(std::move(key), trimmed);
    }
    local.term_keys.insert(dictionary::term_key(trimmed));
  }

  auto shortcuts =
      db.prepare(fmt::format("SELECT trigger, COALESCE(spoken_name, '') FROM expander_snippets{}", only_others));
  if (!shortcuts) return std::unexpected(shortcuts.error());
  if (previous) {
    if (auto bound = shortcuts->bind_text(1, previous->id); !bound) return std::unexpected(bound.error());
  }
  for (;;) {
    auto row = shortcuts->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto trigger = shortcuts->text(0);
    auto spoken = shortcuts->text(1);
    if (!trigger) return std::unexpected(trigger.error());
    if (!spoken) return std::unexpected(spoken.error());
    local.trigger_keys.insert(text_key(text::trim_white_space(*trigger)));
    if (std::string normalised = expander::normalize_spoken_name(*spoken); !normalised.empty()) {
      local.spoken_name_triggers[std::move(normalised)] = *trigger;
    }
  }

  // Set names have no pack filter in their query, so those belonging solely to the previous import
  // are gathered here and skipped below. Otherwise a repeat import would find its own set names
  // taken and choose new ones.
  std::unordered_set<std::string> excluded_sets;
  if (previous) {
    auto only = list_pack_only_sets(db, *previous);
    if (!only) return std::unexpected(only.error());
    for (const auto& name : *only) excluded_sets.insert(text_key(name));
  }
  auto names = db.prepare("SELECT name FROM vocab_sets");
  if (!names) return std::unexpected(names.error());
  auto set_names = database::read_text_column(*names);
  if (!set_names) return std::unexpected(set_names.error());
  for (const auto& name : *set_names) {
    if (std::string key = text_key(name); !excluded_sets.contains(key)) local.set_name_keys.insert(std::move(key));
  }
  return local;
}

PackAnalysis analyse_pack_clashes(const PackFile& pack, const LocalVocabulary& local) {
  return Analyser(pack, local).run();
}

}  // namespace ferrowhistle::packs
