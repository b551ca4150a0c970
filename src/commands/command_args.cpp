#include "commands/command_args.h"

#include <fmt/format.h>

namespace ferrowhistle::commands {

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
  // Drop the reader's "[json.exception.type_error.302] " prefix.
  std::string_view text = error.what();
  if (text.starts_with('[')) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::string CommandArgs::not_an_integer_text(const nlohmann::json& value) {
  if (value.is_number_float()) return fmt::format("type must be integer, but is number {}", value.dump());
  return fmt::format("type must be integer, but is {}", value.type_name());
}

std::string CommandArgs::out_of_range_text(const nlohmann::json& value, std::int64_t lowest, std::uint64_t highest) {
  return fmt::format("number {} is outside the range {} to {}", value.dump(), lowest, highest);
}

}  // namespace ferrowhistle::commands
