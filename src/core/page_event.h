#pragma once
// One declaration per event the core sends to the pages, beside its sender: the event's name and
// its payload's type as the pages see it, bound to the C++ type the sender hands over. Sending
// another C++ type does not compile; a plain payload whose declared type does not fit its C++ type
// does not compile either, and a record's JSON is checked against its declaration in the tests.
// The pages' Events are generated from these.
#include <nlohmann/json.hpp>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/page_type.h"

namespace ferrowhistle::pages {

// What the shells and the declarations' printer keep of an event.
struct EventDescription {
  std::string_view name;
  const Type* payload;
};

template <class>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Whether the declared type can hold what the C++ type is written as. Records and alternatives are
// written by the payload's to_json, which the tests hold to the declaration.
template <class Payload>
consteval bool payload_fits(const Type& type) {
  if constexpr (std::is_void_v<Payload>) {
    return type.kind == TypeKind::Null;
  } else if constexpr (std::is_same_v<Payload, std::string>) {
    return type.kind == TypeKind::Text || type.kind == TypeKind::OneOf;
  } else if constexpr (std::is_same_v<Payload, bool>) {
    return type.kind == TypeKind::Flag;
  } else if constexpr (std::is_floating_point_v<Payload>) {
    return type.kind == TypeKind::Number;
  } else if constexpr (std::is_integral_v<Payload>) {
    return type.kind == TypeKind::Integer;
  } else if constexpr (kIsOptional<Payload>) {
    return type.kind == TypeKind::Nullable && payload_fits<typename Payload::value_type>(*type.element);
  } else {
    return type.kind == TypeKind::Record || type.kind == TypeKind::AnyOf;
  }
}

template <class Payload>
struct Event {
  std::string_view name;
  Type payload;

  consteval Event(std::string_view event_name, Type payload_type) : name(event_name), payload(payload_type) {
    if (!payload_fits<Payload>(payload_type)) throw "the declared payload type does not fit the payload's C++ type";
  }
  constexpr EventDescription describe() const { return {name, &payload}; }
};

// An event without payload: the pages get null.
template <>
struct Event<void> {
  std::string_view name;
  Type payload = types::null;

  consteval explicit Event(std::string_view event_name) : name(event_name) {}
  constexpr EventDescription describe() const { return {name, &payload}; }
};

// The payload as the pages get it: a record through its to_json, found beside its type.
template <class Payload>
nlohmann::ordered_json payload_json(const Payload& payload) {
  if constexpr (kIsOptional<Payload>) {
    return payload ? payload_json(*payload) : nlohmann::ordered_json(nullptr);
  } else if constexpr (requires {
                         { to_json(payload) } -> std::convertible_to<nlohmann::ordered_json>;
                       }) {
    return to_json(payload);
  } else {
    return nlohmann::ordered_json(payload);
  }
}

}  // namespace ferrowhistle::pages
