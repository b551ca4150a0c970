#pragma once
// Reading a command's arguments under their camelCase keys, with the page-visible error texts.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ferrowhistle::commands {

// A call's arguments: normally a JSON object, sometimes a raw byte payload.
using CallPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// An argument could not be read; what() is the text the page receives.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A page call's argument text, read once for every command: text that is not JSON, a key given
// twice in one object (which a plain reader would settle silently), a text holding NUL (which
// every path and name would be cut at) and nesting deeper than any command needs are refused with
// the page's argument texts.
std::expected<nlohmann::json, std::string> read_call_arguments(std::string_view command, std::string_view text);

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const CallPayload& payload) : command_(command), payload_(payload) {}

  // A parameter that must be present: "command {} missing required key {}" when it is not.
  template <class T>
  T required(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) throw ArgumentError(missing_key_text(key));
    return convert<T>(key, *value);
  }

  // A parameter that may be missing or null.
  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return convert<T>(key, *value);
  }

  std::string_view command() const { return command_; }

 private:
  // The value under key, or nullptr; throws for a bytes payload.
  const nlohmann::json* find(std::string_view key) const;
  std::string missing_key_text(std::string_view key) const;
  std::string invalid_args_text(std::string_view key, std::string_view description) const;

  template <class T>
  T convert(std::string_view key, const nlohmann::json& value) const {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // The reader would truncate 1.5, read true as 1 and wrap numbers the type cannot hold.
      if (!value.is_number_integer()) throw ArgumentError(invalid_args_text(key, not_an_integer_text(value)));
      const bool fits = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                                   : std::in_range<T>(value.get<std::int64_t>());
      if (!fits) {
        throw ArgumentError(invalid_args_text(
            key, out_of_range_text(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
      }
    }
    try {
      return value.get<T>();
    } catch (const nlohmann::json::exception& error) {
      throw ArgumentError(invalid_args_text(key, describe(error)));
    }
  }
  static std::string describe(const nlohmann::json::exception& error);
  static std::string not_an_integer_text(const nlohmann::json& value);
  static std::string out_of_range_text(const nlohmann::json& value, std::int64_t lowest, std::uint64_t highest);

  std::string_view command_;
  const CallPayload& payload_;
};

}  // namespace ferrowhistle::commands
