#pragma once
// Types as the pages see them: what a command answers and what an event carries are declared in
// these, the pages' TypeScript types are generated from them, and tests check JSON against them.
#include <cstddef>
#include <string_view>

namespace ferrowhistle::pages {

enum class TypeKind { Null, Flag, Integer, Number, Text, Json, List, Nullable, Record, OneOf, AnyOf, Tuple };

struct Field;

struct Type {
  TypeKind kind;
  const Type* element = nullptr;  // List, Nullable
  std::string_view name = {};     // Record, AnyOf: the name the pages know it by (none: written out in place)
  const Field* fields = nullptr;  // Record
  std::size_t field_count = 0;
  const std::string_view* words = nullptr;  // OneOf: the texts the value may be
  const Type* alternatives = nullptr;       // AnyOf; Tuple: its elements in order
  std::size_t count = 0;                    // OneOf, AnyOf, Tuple
};

struct Field {
  std::string_view key;
  Type type;
  bool optional = false;  // the key may be absent
};

namespace types {
inline constexpr Type null{TypeKind::Null};
inline constexpr Type flag{TypeKind::Flag};
inline constexpr Type integer{TypeKind::Integer};
inline constexpr Type number{TypeKind::Number};
inline constexpr Type text{TypeKind::Text};
// Free-form JSON: only where the answer really has no fixed shape.
inline constexpr Type json{TypeKind::Json};

// element must be a named constant (its address is kept).
consteval Type list_of(const Type& element) { return {.kind = TypeKind::List, .element = &element}; }
consteval Type nullable(const Type& element) { return {.kind = TypeKind::Nullable, .element = &element}; }
template <std::size_t N>
consteval Type record(std::string_view name, const Field (&fields)[N]) {
  return {.kind = TypeKind::Record, .name = name, .fields = fields, .field_count = N};
}
// A record written out where it is used.
template <std::size_t N>
consteval Type shape(const Field (&fields)[N]) {
  return {.kind = TypeKind::Record, .fields = fields, .field_count = N};
}
template <std::size_t N>
consteval Type one_of(const std::string_view (&words)[N]) {
  return {.kind = TypeKind::OneOf, .words = words, .count = N};
}
template <std::size_t N>
consteval Type any_of(std::string_view name, const Type (&alternatives)[N]) {
  return {.kind = TypeKind::AnyOf, .name = name, .alternatives = alternatives, .count = N};
}
// A list of fixed length whose elements have these types in this order.
template <std::size_t N>
consteval Type tuple(const Type (&elements)[N]) {
  return {.kind = TypeKind::Tuple, .alternatives = elements, .count = N};
}
}  // namespace types

}  // namespace ferrowhistle::pages
