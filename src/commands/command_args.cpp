/*
 * Turns the argument text of a page call into JSON and words the errors for arguments that cannot
 * be used. read_call_arguments runs an ArgumentReader over the text, which descends recursively
 * and throws Refusal at the first broken rule; the throw ends there as an error text. The
 * CommandArgs methods work on the finished payload: find looks a key up, and the text builders
 * word the ArgumentError thrown by the header's templates.
 */
#include "commands/command_args.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include <optional>

#include "util/json_cursor.h"

namespace ferrowhistle::commands {
namespace {

using json_cursor::Cursor;
using json_cursor::Kind;

// Far deeper than any command's arguments; a deep list costs every later reader of it.
constexpr int kMaxArgumentDepth = 32;

// A refusal with its page text, raised while reading.
struct Refusal {
  std::string text;
};

class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, std::string_view text) : command_(command), cursor_(text) {}

  // The outermost value need not be an object: a list passes here, and find later reports each key
  // in it as absent.
  nlohmann::json read_whole() {
    nlohmann::json value = read_value(0);
    cursor_.expect_end();
    return value;
  }

 private:
  nlohmann::json read_value(int depth) {
    switch (cursor_.peek()) {
      case Kind::Object:
        return read_object(depth);
      case Kind::Array:
        return read_array(depth);
      case Kind::String:
        return read_text();
      default:
        // Only numbers, booleans and null get here, so no nested text or key escapes the checks in
        // the other branches.
        return nlohmann::json(cursor_.read_any());
    }
  }

  nlohmann::json read_object(int depth) {
    enter(depth);
    cursor_.open_object();
    nlohmann::json object = nlohmann::json::object();
    bool first = true;
    std::string key;
    while (cursor_.next_member(first, key)) {
      // Set at the top level only, so a NUL deep inside `settings` is reported against `settings`,
      // the argument the page knows.
      if (depth == 0) argument_ = key;
      refuse_nul(key);
      // Tested before the assignment, which would overwrite the first value. This refusal names
      // the repeated key itself, even a nested one.
      if (object.contains(key)) refuse(fmt::format("duplicate field `{}`", key), key);
      object[key] = read_value(depth + 1);
    }
    return object;
  }

  nlohmann::json read_array(int depth) {
    enter(depth);
    cursor_.open_array();
    nlohmann::json array = nlohmann::json::array();
    bool first = true;
    while (cursor_.next_element(first)) array.push_back(read_value(depth + 1));
    return array;
  }

  nlohmann::json read_text() {
    std::string text = cursor_.read_string("a string");
    refuse_nul(text);
    return text;
  }

  void enter(int depth) {
    // The outermost container has depth 0, so 32 levels pass and the 33rd is refused, which also
    // bounds the recursion.
    if (depth >= kMaxArgumentDepth) refuse("lists and objects are nested too deeply");
  }
  void refuse_nul(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) refuse("a text may not contain a NUL character");
  }
  [[noreturn]] void refuse(std::string_view description, std::optional<std::string_view> key = std::nullopt) {
    const std::string_view named = key ? *key : std::string_view(argument_);
    throw Refusal{fmt::format("invalid args `{}` for command `{}`: {}", named, command_, description)};
  }

  std::string_view command_;
  Cursor cursor_;
  std::string argument_;  // the top-level key being read
};

}  // namespace

std::expected<nlohmann::json, std::string> read_call_arguments(std::string_view command, std::string_view text) {
  try {
    return ArgumentReader(command, text).read_whole();
  } catch (const Refusal& refusal) {
    return std::unexpected(refusal.text);
  } catch (const json_cursor::JsonReadError&) {
    return std::unexpected(fmt::format("command {} was called with arguments that are not JSON", command));
  }
}

// The pointer leads into the payload and is valid only as long as that is. A key holding null
// gives a pointer to a JSON null, not nullptr.
const nlohmann::json* CommandArgs::find(std::string_view key) const {
  if (std::holds_alternative<std::vector<std::uint8_t>>(payload_)) {
    throw ArgumentError(
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command_, key));
  }
  const auto& object = std::get<nlohmann::json>(payload_);
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string CommandArgs::missing_key_text(std::string_view key) const {
  return fmt::format("command {} missing required key {}", command_, key);
}

std::string CommandArgs::invalid_args_text(std::string_view key, std::string_view description) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, description);
}

std::string CommandArgs::describe(const nlohmann::json::exception& error) {
  // The reader's text is "[json.exception.<kind>.<id>] " and its message, the kind given by the id's
  // hundreds: the prefix goes by its length, not by a search of the text.
  static constexpr std::string_view kKinds[] = {"parse_error", "invalid_iterator", "type_error", "out_of_range",
                                                "other_error"};
  const std::string_view text = error.what();
  // For id 302 this is 3, so the kind is type_error and the prefix to cut is 32 characters long.
  const int hundreds = error.id / 100;
  if (hundreds < 1 || hundreds > static_cast<int>(std::size(kKinds))) return std::string(text);
  const std::size_t prefix = fmt::formatted_size("[json.exception.{}.{}] ", kKinds[hundreds - 1], error.id);
  return std::string(text.substr(std::min(prefix, text.size())));
}

std::string CommandArgs::not_an_integer_text(const nlohmann::json& value) {
  if (value.is_number_float()) {
    // Past the double range the reader holds infinity, which its text shows as null.
    if (!std::isfinite(value.get<double>())) return "the number is too large to be read";
    return fmt::format("type must be integer, but is number {}", value.dump());
  }
  return fmt::format("type must be integer, but is {}", value.type_name());
}

// The mixed signedness lets one function state the limits of every integer type, from the int64
// minimum to the uint64 maximum.
std::string CommandArgs::out_of_range_text(const nlohmann::json& value, std::int64_t lowest, std::uint64_t highest) {
  return fmt::format("number {} is outside the range {} to {}", value.dump(), lowest, highest);
}

}  // namespace ferrowhistle::commands
