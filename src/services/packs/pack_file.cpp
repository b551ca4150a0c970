/*
 * Turns the bytes of a pack into checked records, and records back into bytes. Reading goes from
 * raw JSON through typed readers that throw Damaged at the first mismatch; parse_pack catches that
 * and answers with one sentence for the user, so the exception stays inside. Writing runs the
 * other way: build_pack_file gathers database records into a PackFile, and write_pack_json
 * serialises it and passes the result through parse_pack again. The limits therefore live in the
 * reader alone, and the writer obeys them by reading back. No state is kept between calls.
 */
#include "services/packs/pack_file.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <span>
#include <stdexcept>

#include "services/audit/audit_hash.h"
#include "util/text_case.h"
#include "util/text_limits.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/uuid.h"
#include "util/words.h"

namespace ferrowhistle::packs {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The UTF-8 byte order mark. It is dropped only from the view handed to the parser; an id derived
// from the hash still covers it.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A record that does not match its table; the text goes inside "This pack file is damaged ({})."
struct Damaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Null is what remains once the five tests fail, since parsed JSON text has no other kind of
// value.
std::string_view type_name(const json& value) {
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  return "null";
}

// Does not return, so the readers below need no else branch after calling it. A number under
// `term` gives "invalid type: a number, expected a string for `term`".
[[noreturn]] void wrong_type(std::string_view key, const json& value, std::string_view expected) {
  throw Damaged(fmt::format("invalid type: {}, expected {} for `{}`", type_name(value), expected, key));
}

// Nothing is converted: 5 or null is refused even where the key is optional. Optional means the
// key may be absent, not that it may be null.
std::string read_text(const json& value, std::string_view key) {
  if (!value.is_string()) wrong_type(key, value, "a string");
  return value.get<std::string>();
}

bool read_bool(const json& value, std::string_view key) {
  if (!value.is_boolean()) wrong_type(key, value, "a boolean");
  return value.get<bool>();
}

// One item that is not a string fails the whole list, and the message names the list's key rather
// than the item's position.
std::vector<std::string> read_texts(const json& value, std::string_view key) {
  if (!value.is_array()) wrong_type(key, value, "a list of strings");
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const auto& item : value) texts.push_back(read_text(item, key));
  return texts;
}

// A nested record given as an object (by key) or as an array of its values in table order.
class RecordFields {
 public:
  // An array shorter than the key table is accepted and its missing tail counts as absent; a
  // longer one is refused because the extra values have no key. For a term, ["stent", ["stint"]]
  // gives the term and its alternatives and leaves category and use_in_prompt absent. Unknown keys
  // in an object are not looked at.
  RecordFields(const json& value, std::string_view record, std::span<const std::string_view> keys)
      : value_(value), keys_(keys) {
    if (value.is_array() && value.size() > keys.size()) {
      throw Damaged(
          fmt::format("invalid length {}, expected at most {} values for {}", value.size(), keys.size(), record));
    }
    if (!value.is_object() && !value.is_array()) wrong_type(record, value, "an object or an array");
  }

  // The value of the key, or nullptr when it is absent.
  const json* find(std::string_view key) const {
    if (value_.is_object()) {
      const auto found = value_.find(key);
      return found == value_.end() ? nullptr : &*found;
    }
    // The key's place in the table is the value's index in the array. With a two-value term array,
    // "category" has index 2, which is past the end, so it is reported as absent.
    for (std::size_t index = 0; index < keys_.size(); ++index) {
      if (keys_[index] == key) return index < value_.size() ? &value_[index] : nullptr;
    }
    return nullptr;
  }

  // Only absence is an error here. A key that is present with null is returned, and the typed
  // reader refuses it.
  const json& required(std::string_view key) const {
    const json* found = find(key);
    if (found == nullptr) throw Damaged(fmt::format("missing field `{}`", key));
    return *found;
  }

 private:
  // Both members refer to data owned elsewhere, so the JSON value and the key table must outlive
  // this object.
  const json& value_;
  std::span<const std::string_view> keys_;
};

// The order is part of the file format, because records given as arrays are matched by position.
// Reordering or inserting a key would change what existing array records mean.
constexpr std::array<std::string_view, 4> kTermKeys{"term", "alternatives", "category", "use_in_prompt"};
constexpr std::array<std::string_view, 2> kSetKeys{"name", "terms"};
constexpr std::array<std::string_view, 5> kShortcutKeys{"trigger", "expansion", "category", "case_sensitive",
                                                        "spoken_name"};

// Keys that are absent leave PackTerm's own defaults in place: no alternatives, "general" and use
// in the prompt. The texts are taken as written; neither their length nor their content is judged
// at this stage.
PackTerm read_term(const json& value) {
  const RecordFields fields(value, "a term", kTermKeys);
  PackTerm term;
  term.term = read_text(fields.required("term"), "term");
  if (const json* found = fields.find("alternatives")) term.alternatives = read_texts(*found, "alternatives");
  if (const json* found = fields.find("category")) term.category = read_text(*found, "category");
  if (const json* found = fields.find("use_in_prompt")) term.use_in_prompt = read_bool(*found, "use_in_prompt");
  return term;
}

// A set needs a name but not a terms key; without one it is read as an empty set.
PackSet read_set(const json& value) {
  const RecordFields fields(value, "a set", kSetKeys);
  PackSet set;
  set.name = read_text(fields.required("name"), "name");
  if (const json* found = fields.find("terms")) {
    // The check has to come before the loop: iterating over a JSON object would visit its values,
    // and iterating over a plain value would visit the value itself.
    if (!found->is_array()) wrong_type("terms", *found, "a list of terms");
    for (const auto& term : *found) set.terms.push_back(read_term(term));
  }
  return set;
}

// Trigger and expansion are required. A shortcut without case_sensitive is case-sensitive, by the
// default in PackShortcut.
PackShortcut read_shortcut(const json& value) {
  const RecordFields fields(value, "a shortcut", kShortcutKeys);
  PackShortcut shortcut;
  shortcut.trigger = read_text(fields.required("trigger"), "trigger");
  shortcut.expansion = read_text(fields.required("expansion"), "expansion");
  if (const json* found = fields.find("category")) shortcut.category = read_text(*found, "category");
  if (const json* found = fields.find("case_sensitive")) shortcut.case_sensitive = read_bool(*found, "case_sensitive");
  if (const json* found = fields.find("spoken_name")) shortcut.spoken_name = read_text(*found, "spoken_name");
  return shortcut;
}

// Absent and empty come out the same, as an empty string, while a value of another type still
// throws.
std::string optional_text(const json& document, std::string_view key) {
  const auto found = document.find(key);
  return found == document.end() ? std::string() : read_text(*found, key);
}

template <class Read>
auto read_list(const json& document, std::string_view key, std::string_view expected, Read read) {
  // The element type is taken from what the reader returns; read(document) is not evaluated here.
  // An absent key gives an empty list, not an error.
  std::vector<decltype(read(document))> items;
  const auto found = document.find(key);
  if (found == document.end()) return items;
  if (!found->is_array()) wrong_type(key, *found, expected);
  items.reserve(found->size());
  for (const auto& item : *found) items.push_back(read(item));
  return items;
}

// The document itself must be an object, so its keys are looked up directly and not through
// RecordFields. Format and version are not copied: PackFile's defaults already equal the only
// values parse_pack lets through. The first mismatch in reading order is the one the user hears
// about.
PackFile read_records(const json& document) {
  PackFile pack;
  pack.id = optional_text(document, "id");
  const auto name = document.find("name");
  if (name == document.end()) throw Damaged("missing field `name`");
  pack.name = read_text(*name, "name");
  pack.edition = optional_text(document, "edition");
  pack.created_at = optional_text(document, "created_at");
  pack.sets = read_list(document, "sets", "a list of sets", read_set);
  pack.shortcuts = read_list(document, "shortcuts", "a list of shortcuts", read_shortcut);
  // The entries are not inspected, whatever their type; only how many there are is kept, for the
  // limit and for reporting.
  if (const auto commands = document.find("commands"); commands != document.end()) {
    if (!commands->is_array()) wrong_type("commands", *commands, "a list");
    pack.command_count = commands->size();
  }
  return pack;
}

// Returns the refusal, or nothing when the pack fits. The limits are inclusive, so 50 sets pass
// and 51 do not.
std::optional<std::string> check_limits(const PackFile& pack) {
  if (pack.sets.size() > kMaxPackSets) {
    return fmt::format("This pack has too many vocabulary sets (up to {}).", kMaxPackSets);
  }
  // Terms are totalled across the pack, not per set: two sets of 10,001 terms make 20,002 and are
  // refused.
  std::size_t terms = 0;
  for (const auto& set : pack.sets) terms += set.terms.size();
  if (terms > kMaxPackTerms) {
    return fmt::format("This pack has too many terms (up to {}).", group_thousands(kMaxPackTerms));
  }
  if (pack.shortcuts.size() > kMaxPackShortcuts) {
    return fmt::format("This pack has too many shortcuts (up to {}).", kMaxPackShortcuts);
  }
  if (pack.command_count > kMaxPackCommands) return std::string("This pack has too many voice commands.");
  return std::nullopt;
}

// An unknown edition becomes empty instead of failing the import, so " Legal " gives "legal" and
// "retail" gives "".
std::string normalize_edition(std::string_view edition) {
  std::string lowered = text::lowercase_full(text::trim_white_space(edition));
  for (std::string_view known : {"general", "legal", "healthcare", "finance", "insurance"}) {
    if (lowered == known) return lowered;
  }
  return {};
}

// Fields are written even when they hold their defaults, so a reader does not depend on knowing
// them. The assignments set the key order in the file, because ordered_json keeps insertion order.
ordered_json term_json(const PackTerm& term) {
  ordered_json out;
  out["term"] = term.term;
  out["alternatives"] = term.alternatives;
  out["category"] = term.category;
  out["use_in_prompt"] = term.use_in_prompt;
  return out;
}

ordered_json shortcut_json(const PackShortcut& shortcut) {
  ordered_json out;
  out["trigger"] = shortcut.trigger;
  out["expansion"] = shortcut.expansion;
  out["category"] = shortcut.category;
  out["case_sensitive"] = shortcut.case_sensitive;
  out["spoken_name"] = shortcut.spoken_name;
  return out;
}

}  // namespace

PackResult parse_pack(std::string_view bytes) {
  // Tested before parsing, so the parser's work is bounded. The size in the message is rounded up:
  // 2,097,153 bytes reads as 3 MB, where rounding down would say that a 2 MB pack exceeds 2 MB.
  if (bytes.size() > kMaxPackBytes) {
    return std::unexpected(fmt::format("This pack is too large ({} MB). Packs can be up to {} MB.",
                                       (bytes.size() + 1'048'575) / 1'048'576, kMaxPackBytes / 1'048'576));
  }
  std::string_view body = bytes;
  if (body.starts_with(kBom)) body.remove_prefix(kBom.size());

  // With exceptions off, a syntax error yields a discarded value, which must be tested before
  // anything is looked up in it.
  const json document = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    return std::unexpected(std::string("This file is not a Ferrowhistle pack (it is not valid JSON)."));
  }
  // For a document that is not an object, end() is only a placeholder; the condition below tests
  // is_object first and so never dereferences it.
  const auto format = document.is_object() ? document.find("format") : document.end();
  if (!document.is_object() || format == document.end() || !format->is_string() ||
      format->get_ref<const std::string&>() != kPackFormat) {
    return std::unexpected(std::string("This file is not a Ferrowhistle pack."));
  }
  const auto version = document.find("version");
  // A higher version is recognised before the records are read, since a later layout need not
  // match the tables here. Version 2 asks for an update, while 0, -1, 1.0, "1" or no version falls
  // to the next test and counts as damage.
  if (version != document.end() && version->is_number_unsigned() && version->get<std::uint64_t>() > kPackVersion) {
    return std::unexpected(
        std::string("This pack was made by a newer version of Ferrowhistle. Update the app to import it."));
  }
  if (version == document.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != kPackVersion) {
    return std::unexpected(std::string("This pack file is damaged (it has no valid version)."));
  }

  PackFile pack;
  try {
    pack = read_records(document);
  } catch (const Damaged& damaged) {
    return std::unexpected(fmt::format("This pack file is damaged ({}).", damaged.what()));
  }
  // The cleaned name replaces the one in the file, so "Ward  A" is carried on as "Ward A".
  auto name = validate_pack_name(pack.name);
  if (!name) return std::unexpected(std::move(name.error()));
  pack.name = std::move(*name);
  if (auto refused = check_limits(pack)) return std::unexpected(std::move(*refused));
  // Derived from the bytes, so the same file always gets the same id.
  if (!is_valid_pack_id(pack.id)) pack.id = audit::sha256_hex(bytes).substr(0, 32);
  pack.edition = normalize_edition(pack.edition);
  return pack;
}

// Does not check the limits on sets, terms or shortcuts; write_pack_json does that by reading its
// output back. The edition is stored as given, since it is normalised when the file is read.
PackResult build_pack_file(std::string_view name, std::string_view edition,
                           const std::vector<std::pair<std::string, std::vector<database::DictionaryTerm>>>& sets,
                           const std::vector<database::ExpanderSnippet>& shortcuts) {
  auto normalised = validate_pack_name(name);
  if (!normalised) return std::unexpected(std::move(normalised.error()));
  PackFile pack;
  pack.name = std::move(*normalised);
  try {
    pack.id = uuid::new_v4();
  } catch (const std::runtime_error& error) {
    return std::unexpected(fmt::format("Could not write the pack: {}", error.what()));
  }
  pack.edition = std::string(edition);
  pack.created_at = time_text::now_rfc3339_utc();
  for (const auto& [set_name, terms] : sets) {
    // Empty sets are left out here, before the check for an empty pack below, so a choice of
    // nothing but empty sets is refused.
    if (terms.empty()) continue;
    PackSet set{set_name, {}};
    for (const auto& term : terms) {
      // The values are matched to PackTerm's members by position, so the order must follow its
      // declaration. Term categories are normalised on the way out; shortcut categories are copied
      // unchanged.
      set.terms.push_back({term.term, term.alternatives, normalize_pack_category(term.category), term.use_in_prompt});
    }
    pack.sets.push_back(std::move(set));
  }
  for (const auto& snippet : shortcuts) {
    pack.shortcuts.push_back(
        {snippet.trigger, snippet.expansion, snippet.category, snippet.case_sensitive, snippet.spoken_name});
  }
  if (pack.sets.empty() && pack.shortcuts.empty()) {
    return std::unexpected(std::string("Choose at least one set with terms, or a shortcut."));
  }
  return pack;
}

std::expected<std::string, std::string> write_pack_json(const PackFile& pack) {
  ordered_json document;
  document["format"] = pack.format;
  document["version"] = pack.version;
  document["id"] = pack.id;
  document["name"] = pack.name;
  document["edition"] = pack.edition;
  document["created_at"] = pack.created_at;
  // Set to an array explicitly, because a key that received no push_back would otherwise be
  // missing or null instead of [].
  document["sets"] = ordered_json::array();
  for (const auto& set : pack.sets) {
    ordered_json terms = ordered_json::array();
    for (const auto& term : set.terms) terms.push_back(term_json(term));
    ordered_json out;
    out["name"] = set.name;
    out["terms"] = std::move(terms);
    document["sets"].push_back(std::move(out));
  }
  document["shortcuts"] = ordered_json::array();
  for (const auto& shortcut : pack.shortcuts) document["shortcuts"].push_back(shortcut_json(shortcut));
  // Only counts survive reading, so a pack with commands writes empty objects in their place.
  if (pack.command_count > 0) document["commands"] = ordered_json::array();
  // A count of 3 writes [{}, {}, {}], which reads back as 3.
  for (std::size_t index = 0; index < pack.command_count; ++index) {
    document["commands"].push_back(ordered_json::object());
  }

  std::string bytes;
  try {
    // dump throws when a text is not valid UTF-8; the error becomes a sentence like the other
    // refusals.
    bytes = document.dump(2);
  } catch (const ordered_json::exception& error) {
    return std::unexpected(fmt::format("Could not write the pack: {}", error.what()));
  }
  // Reading the finished bytes applies every rule of import to the export, including the size
  // limit, which indentation counts towards.
  if (auto read_back = parse_pack(bytes); !read_back) {
    return std::unexpected(read_back.error() + " Choose fewer sets or shortcuts.");
  }
  return bytes;
}

// Length is measured after the words are joined, so surplus spaces do not use up the 60
// characters, and utf8::scalar_count is used because size() would count bytes. Control characters
// that split_words treats as separators are already gone when the last test runs.
std::expected<std::string, std::string> validate_pack_name(std::string_view name) {
  std::string joined = text::join_words(text::split_words(name));
  if (joined.empty()) return std::unexpected(std::string("Give the pack a name."));
  if (utf8::scalar_count(joined) > kMaxPackNameChars) {
    return std::unexpected(fmt::format("Pack names can be up to {} characters.", kMaxPackNameChars));
  }
  if (text::has_control_character(joined)) {
    return std::unexpected(std::string("Pack names cannot contain control characters."));
  }
  return joined;
}

// Cannot fail: an unknown or empty category becomes "general". " Medical " is trimmed, lowered and
// mapped to "healthcare".
std::string normalize_pack_category(std::string_view category) {
  std::string lowered = text::lowercase_full(text::trim_white_space(category));
  if (lowered == "medical") return "healthcare";
  for (std::string_view known : {"general", "names", "technical", "healthcare", "legal", "finance", "insurance"}) {
    if (lowered == known) return lowered;
  }
  return "general";
}

// Bytes and characters are the same count here, as only ASCII passes. The 32 hex digits that
// parse_pack substitutes satisfy this rule too.
bool is_valid_pack_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    if (!text::is_ascii_alnum(c) && c != '-') return false;
  }
  return true;
}

}  // namespace ferrowhistle::packs
