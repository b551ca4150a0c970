/*
 * Reads two markup formats into the same kind of rows: a JSON array of term objects and Dragon's
 * XML word export. The JSON side parses the whole text first, then takes the entries in turn and
 * falls back to defaults for optional fields that are missing or of the wrong type. The XML side
 * walks a stream of events, holding one open word and its rewrite text until the word's end tag.
 * Both number their entries from 1 in file order, skipped ones included.
 */
#include "services/vocab_import/markup_parsers.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "services/vocab_import/import_categories.h"
#include "services/vocab_import/line_parsers.h"
#include "services/vocab_import/xml_reader.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

using Kind = XmlEvent::Kind;

void add_export_entry(RowCollector& collector, std::uint64_t number, const nlohmann::json& entry,
                      const std::vector<std::string>& categories) {
  const auto term = entry.is_object() ? entry.find("term") : entry.end();
  // The object test comes first, because term is a mere placeholder for any other JSON value. A
  // term that is a number or null is skipped as well.
  if (!entry.is_object() || term == entry.end() || !term->is_string()) {
    return add_skipped_line(collector, number, fmt::format("Entry {}", number), SkipReason::EntryHasNoTerm);
  }
  const auto& term_text = term->get_ref<const std::string&>();
  if (text::is_blank(term_text)) return add_skipped_line(collector, number, term_text, SkipReason::EntryHasNoTerm);

  std::vector<std::string> alternatives;
  if (const auto found = entry.find("alternatives"); found != entry.end() && found->is_array()) {
    for (const auto& alternative : *found) {
      if (alternative.is_string()) alternatives.push_back(alternative.get<std::string>());
    }
  }
  // The category an export names must be one this edition has, like any other file's.
  std::string_view category = "general";
  if (const auto found = entry.find("category"); found != entry.end() && found->is_string()) {
    if (!text::is_blank(found->get_ref<const std::string&>())) category = found->get_ref<const std::string&>();
  }
  std::optional<std::string> mapped = map_import_category(category, categories);
  // An unknown category is counted, but the row is still added, with mapped left empty.
  if (!mapped) ++collector.unknown_categories;
  std::optional<std::string_view> vocab_set;
  if (const auto found = entry.find("vocab_set"); found != entry.end() && found->is_string()) {
    vocab_set = found->get_ref<const std::string&>();
  }
  const auto prompt = entry.find("use_in_prompt");
  // The JSON boolean false alone switches this off; a missing field, 0 or the string "false"
  // leaves it on.
  const bool use_in_prompt = prompt == entry.end() || !prompt->is_boolean() || prompt->get<bool>();
  add_import_row(collector, number, term_text, alternatives, std::move(mapped), vocab_set, use_in_prompt);
}

}  // namespace

std::expected<ParsedWordList, WordListError> parse_dictionary_export_json(std::string_view text,
                                                                          const std::vector<std::string>& categories) {
  // With exceptions turned off, broken JSON comes back as a discarded value, which has to be
  // tested for before use.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::unexpected(WordListError::NotDictionaryExport);
  RowCollector collector;
  std::uint64_t number = 0;
  for (const auto& entry : parsed) add_export_entry(collector, ++number, entry, categories);
  return finish_word_list(std::move(collector), WordListFormat::FerrowhistleExport, {});
}

void add_dragon_word(RowCollector& collector, std::uint64_t number, std::string_view name,
                     const std::optional<std::string>& rewrite) {
  const WrittenSpoken split = split_written_spoken(name);
  std::vector<std::string> alternatives;
  // A rewrite with text becomes the term, and both halves of the name become its misrecognitions:
  // the name btw\\bee tee with the rewrite "by the way" gives the term "by the way" with "btw" and
  // "bee tee".
  if (rewrite && !text::is_blank(*rewrite)) {
    alternatives.emplace_back(split.written);
    if (split.spoken && !text::is_blank(*split.spoken)) alternatives.emplace_back(*split.spoken);
    return add_import_row(collector, number, text::trim_white_space(*rewrite), alternatives);
  }
  if (text::is_blank(split.written)) return add_skipped_line(collector, number, name, SkipReason::NoWrittenForm);
  if (split.spoken && !text::is_blank(*split.spoken)) alternatives.emplace_back(*split.spoken);
  add_import_row(collector, number, split.written, alternatives);
}

std::expected<ParsedWordList, WordListError> parse_dragon_xml(std::string_view text) {
  struct PendingWord {
    std::uint64_t number;
    std::string name;
  };
  RowCollector collector;
  std::uint64_t number = 0;
  std::optional<PendingWord> pending;
  std::optional<std::string> rewrite;
  // True only while rewrite holds a value: wherever rewrite is reset, this is cleared too, since
  // text must not be appended to an empty optional.
  bool collecting = false;
  bool export_seen = false;
  XmlCursor cursor{text};
  for (XmlEvent event = next_xml_event(cursor); event.kind != Kind::EndOfInput; event = next_xml_event(cursor)) {
    if (event.kind == Kind::StartTag) {
      if (event.name == "WordExport") {
        export_seen = true;
      } else if (event.name == "Word") {
        std::string name = xml_attribute(event.attributes, "name").value_or(std::string());
        // A self-closing word has no content to wait for, so it is added at once, without a
        // rewrite.
        if (event.self_closing) {
          add_dragon_word(collector, ++number, name, std::nullopt);
        } else {
          // The number is taken at the start tag, so a word whose end tag is lacking leaves a gap:
          // the next word overwrites it here.
          pending = PendingWord{++number, std::move(name)};
          // A rewrite left open by an unfinished word is dropped, and nothing more is added to it.
          rewrite.reset();
          collecting = false;
        }
      } else if (event.name == "RewriteText" && !event.self_closing) {
        // A second RewriteText in the same word adds to the text of the first.
        if (!rewrite) rewrite.emplace();
        collecting = true;
      }
    } else if (event.kind == Kind::EndTag) {
      if (event.name == "RewriteText") {
        collecting = false;
      } else if (event.name == "Word") {
        if (pending) add_dragon_word(collector, pending->number, pending->name, rewrite);
        pending.reset();
        rewrite.reset();
        collecting = false;
      }
    } else if (event.kind == Kind::Text && collecting) {
      *rewrite += event.text;
    }
  }
  // Words may have been collected by now, but without a WordExport start tag the whole text is
  // refused.
  if (!export_seen) return std::unexpected(WordListError::NoWordExportElement);
  return finish_word_list(
      std::move(collector), WordListFormat::DragonXml,
      {"Word numbers are the order of the words in the Dragon file.",
       "Spoken forms become misrecognitions: when Ferrowhistle hears one, it writes the term. Other Dragon word "
       "properties are not imported."});
}

}  // namespace ferrowhistle::vocab_import
