/*
 * Describes the page commands and events as one JSON document by walking their type descriptions.
 * declarations_json builds an object per command and per event and leaves the types to type_json,
 * which calls itself for the types nested inside. Record fields and command arguments both pass
 * through field_json, so they share one form. Nothing is kept between calls, and ordered_json
 * keeps keys in insertion order, so the same declarations in the same order give the same
 * document.
 */
#include "commands/declarations_json.h"

namespace ferrowhistle::commands {
namespace {

std::string_view kind_name(TypeKind kind) {
  switch (kind) {
    case TypeKind::Null:
      return "null";
    case TypeKind::Flag:
      return "flag";
    case TypeKind::Integer:
      return "integer";
    case TypeKind::Number:
      return "number";
    case TypeKind::Text:
      return "text";
    case TypeKind::Json:
      return "json";
    case TypeKind::List:
      return "list";
    case TypeKind::Nullable:
      return "nullable";
    case TypeKind::Record:
      return "record";
    case TypeKind::OneOf:
      return "one_of";
    case TypeKind::AnyOf:
      return "any_of";
    case TypeKind::Tuple:
      return "tuple";
  }
  // Reached only for a value outside the enumerators above. Without a default label, a compiler
  // can warn when a new kind has no case.
  return "json";
}

nlohmann::ordered_json field_json(std::string_view key, const Type& type, bool optional) {
  return {{"key", key}, {"type", type_json(type)}, {"optional", optional}};
}

}  // namespace

nlohmann::ordered_json type_json(const Type& type) {
  nlohmann::ordered_json out{{"kind", kind_name(type.kind)}};
  switch (type.kind) {
    case TypeKind::List:
    case TypeKind::Nullable:
      // List and nullable types need a non-null element. A nullable flag becomes kind nullable
      // with an element of kind flag.
      out["element"] = type_json(*type.element);
      break;
    case TypeKind::Record: {
      if (!type.name.empty()) out["name"] = type.name;
      // The reference points into out, whose ordered keys sit in a vector: adding another key to
      // out while filling the array could leave it dangling.
      auto& fields = out["fields"] = nlohmann::ordered_json::array();
      for (std::size_t i = 0; i < type.field_count; ++i) {
        const Field& field = type.fields[i];
        fields.push_back(field_json(field.key, field.type, field.optional));
      }
      break;
    }
    case TypeKind::OneOf: {
      auto& words = out["words"] = nlohmann::ordered_json::array();
      for (std::size_t i = 0; i < type.count; ++i) words.push_back(type.words[i]);
      break;
    }
    case TypeKind::AnyOf: {
      out["name"] = type.name;
      auto& alternatives = out["alternatives"] = nlohmann::ordered_json::array();
      for (std::size_t i = 0; i < type.count; ++i) alternatives.push_back(type_json(type.alternatives[i]));
      break;
    }
    case TypeKind::Tuple: {
      auto& elements = out["elements"] = nlohmann::ordered_json::array();
      // A tuple keeps its element types in alternatives, where position matters.
      for (std::size_t i = 0; i < type.count; ++i) elements.push_back(type_json(type.alternatives[i]));
      break;
    }
    default:
      break;
  }
  return out;
}

nlohmann::ordered_json declarations_json(std::span<const CommandDescription> declarations,
                                         std::span<const pages::EventDescription> events) {
  auto commands = nlohmann::ordered_json::array();
  for (const CommandDescription& declaration : declarations) {
    auto args = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < declaration.arg_count; ++i) {
      const Arg& arg = declaration.args[i];
      args.push_back(field_json(arg.key, arg.type, arg.optional));
    }
    commands.push_back({{"name", declaration.name},
                        {"mode", declaration.mode == CommandMode::Inline ? "inline" : "task"},
                        {"args", std::move(args)},
                        {"answer", type_json(declaration.answer)}});
  }
  auto sent = nlohmann::ordered_json::array();
  for (const pages::EventDescription& event : events) {
    // The payload is dereferenced unchecked, so an event without data still needs a type
    // description, such as the null type.
    sent.push_back({{"name", event.name}, {"payload", type_json(*event.payload)}});
  }
  return {{"commands", std::move(commands)}, {"events", std::move(sent)}};
}

}  // namespace ferrowhistle::commands
