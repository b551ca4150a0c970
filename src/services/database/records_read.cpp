/*
 * Reads records from JSON by two routes. A transcription is read from text by the cursor reader,
 * while voice commands and their steps are read from parsed nlohmann values with the json_fields
 * helpers. An nlohmann object holds one value per key, so keys that were repeated in the text have
 * to be passed alongside it as a separate list. On both routes the first failure is returned as
 * text and the half-filled record is dropped.
 */
#include "services/database/records_read.h"

#include <fmt/format.h>

#include "services/database/json_fields.h"
#include "services/database/records_cursor.h"
#include "util/json_text.h"

namespace ferrowhistle::database {

using namespace json_fields;

std::expected<TranscriptionRecord, std::string> parse_transcription_record(std::string_view text) {
  json_cursor::Cursor cursor(text);
  // The cursor reports errors by throwing; this is where they become a returned value, whether the
  // record or the check for the end of the text failed.
  try {
    TranscriptionRecord record = read_transcription(cursor);
    cursor.expect_end();
    return record;
  } catch (const json_cursor::JsonReadError& error) {
    return std::unexpected(error.fault);
  }
}

std::expected<TranscriptionRecord, std::string> read_transcription_record(const nlohmann::json& value) {
  // Goes through text so that both entry points obey the one reader. A parsed object has unique
  // keys, so the refusal of repeated members cannot trigger on this path.
  return parse_transcription_record(json_text::dump(nlohmann::ordered_json(value)));
}

std::expected<VoiceCommandStep, std::string> read_voice_command_step(const nlohmann::json& value,
                                                                     const std::vector<std::string>& repeated) {
  // The tag must be known before the other members can be judged, so the checks run in this order:
  // object, repeated type, type, then the fields of the chosen variant.
  if (!value.is_object()) return std::unexpected(invalid_type(value, "internally tagged enum VoiceCommandStep"));
  if (auto unique = check_duplicates(repeated, {"type"}); !unique) return std::unexpected(unique.error());
  std::string type;
  if (auto read = required_member(value, "type", type, as_string); !read) return std::unexpected(read.error());

  // Carries the first failure to the return at the end. Each branch returns its step on success,
  // so leaving the chain means read holds an error.
  FieldResult<void> read;
  if (type == "text") {
    TextStep step;
    if (read = check_duplicates(repeated, {"text"}); read) read = required_member(value, "text", step.text, as_string);
    if (read) return step;
  } else if (type == "key") {
    KeyStep step;
    if (read = check_duplicates(repeated, {"key", "times"}); read)
      read = required_member(value, "key", step.key, as_string);
    // Runs only if key was read, so that its result cannot overwrite an earlier error.
    if (read) read = optional_member(value, "times", step.times, as_u32);
    if (read) return step;
  } else if (type == "wait") {
    WaitStep step;
    if (read = check_duplicates(repeated, {"ms"}); read) read = required_member(value, "ms", step.ms, as_u64);
    if (read) return step;
  } else if (type == "shortcut") {
    ShortcutStep step;
    if (read = check_duplicates(repeated, {"trigger"}); read) {
      read = required_member(value, "trigger", step.trigger, as_string);
    }
    if (read) return step;
  } else {
    return std::unexpected("unknown variant `" + type + "`, expected one of `text`, `key`, `wait`, `shortcut`");
  }
  return std::unexpected(read.error());
}

namespace {

FieldResult<std::vector<VoiceCommandStep>> as_step_list(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<VoiceCommandStep> steps;
  steps.reserve(value.size());
  for (const nlohmann::json& element : value) {
    auto step = read_voice_command_step(element);
    if (!step) return std::unexpected(step.error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

// Counterpart of required_member for the array form: the position is known to exist, so only the
// conversion can fail, and then target is left as it was.
template <class T, class Convert>
FieldResult<void> element_into(const nlohmann::json& element, T& target, Convert convert) {
  auto value = convert(element);
  if (!value) return std::unexpected(value.error());
  target = std::move(*value);
  return {};
}

std::expected<VoiceCommand, std::string> read_voice_command_array(const nlohmann::json& value) {
  constexpr std::size_t kFields = 6;
  // Must come before the indexing below, since reading past the end of a const nlohmann array is
  // undefined.
  if (value.size() != kFields) {
    return std::unexpected(
        fmt::format("invalid length {}, expected struct VoiceCommand with 6 elements", value.size()));
  }
  VoiceCommand command;
  // A braced list is evaluated left to right and all six conversions run before any result is
  // looked at; the loop then reports the first failure in field order.
  FieldResult<void> steps[] = {
      element_into(value[0], command.id, as_string),         element_into(value[1], command.phrase, as_string),
      element_into(value[2], command.steps, as_step_list),   element_into(value[3], command.enabled, as_bool),
      element_into(value[4], command.created_at, as_string), element_into(value[5], command.updated_at, as_string),
  };

  for (auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  return command;
}

}  // namespace

std::expected<VoiceCommand, std::string> read_voice_command_json(const nlohmann::json& value,
                                                                 const std::vector<std::string>& repeated) {
  // Positions have no names, so repeated plays no part in the array form.
  if (value.is_array()) return read_voice_command_array(value);
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct VoiceCommand"));
  // Checked first, so a repeated member is reported ahead of a missing one.
  if (auto unique = check_duplicates(repeated, {"id", "phrase", "steps", "enabled", "created_at", "updated_at"});
      !unique) {
    return std::unexpected(unique.error());
  }
  VoiceCommand command;
  FieldResult<void> steps[] = {
      optional_member(value, "id", command.id, as_string),
      required_member(value, "phrase", command.phrase, as_string),
      required_member(value, "steps", command.steps, as_step_list),
      optional_member(value, "enabled", command.enabled, as_bool),
      optional_member(value, "created_at", command.created_at, as_string),
      optional_member(value, "updated_at", command.updated_at, as_string),
  };
  for (auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  return command;
}

std::expected<std::vector<VoiceCommandStep>, std::string> parse_voice_command_steps(std::string_view text) {
  auto document = json_text::parse_document(text);
  if (!document) return std::unexpected(document.error());
  const nlohmann::json& value = document->value;
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<VoiceCommandStep> steps;
  steps.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Repeated keys are looked up by JSON pointer: for the third step i is 2 and the pointer is
    // "/2".
    auto step = read_voice_command_step(value[i], document->duplicates_at("/" + std::to_string(i)));
    if (!step) return std::unexpected(step.error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace ferrowhistle::database
