#pragma once
// One declaration per command: its name, how it runs, each argument (key, type, whether it may be
// left out) and the type of its answer. Bodies read their arguments through it, so a key the
// declaration lacks does not compile, and the pages' types are generated from the same values.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/command_args.h"
#include "core/page_type.h"

namespace ferrowhistle::commands {

// Inline commands run on the thread that delivers page calls; the others on the task runtime.
enum class CommandMode { Inline, Task };

// The page types are the core's own; commands spell them as before. Declared here one by one, so
// that `using namespace types` puts them in this namespace, before any same name further out.
using pages::Field;
using pages::Type;
using pages::TypeKind;
namespace types {
using pages::types::any_of;
using pages::types::flag;
using pages::types::integer;
using pages::types::json;
using pages::types::list_of;
using pages::types::null;
using pages::types::nullable;
using pages::types::number;
using pages::types::one_of;
using pages::types::record;
using pages::types::shape;
using pages::types::text;
using pages::types::tuple;
}  // namespace types

// ---- Arguments ----

// The C++ types an argument is read as; the range checks and error texts depend on them. The
// readers are listed in the order of the types they read.
enum class Reader { Text, Flag, Int32, UInt32, Int64, UInt64, Json, TextList };
using ReaderTypes = std::tuple<std::string, bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t,
                               nlohmann::json, std::vector<std::string>>;

template <Reader R>
using ReadAs = std::tuple_element_t<static_cast<std::size_t>(R), ReaderTypes>;

template <class>
inline constexpr bool kNoReader = false;

template <class T, std::size_t I = 0>
consteval Reader reader_for() {
  if constexpr (I == std::tuple_size_v<ReaderTypes>)
    static_assert(kNoReader<T>, "no reader for this argument type");
  else if constexpr (std::is_same_v<T, std::tuple_element_t<I, ReaderTypes>>)
    return static_cast<Reader>(I);
  else
    return reader_for<T, I + 1>();
}

inline constexpr Type kTextList = types::list_of(types::text);

template <Reader R>
consteval const Type& page_type_of() {
  if constexpr (R == Reader::Text)
    return types::text;
  else if constexpr (R == Reader::Flag)
    return types::flag;
  else if constexpr (R == Reader::Json)
    return types::json;
  else if constexpr (R == Reader::TextList)
    return kTextList;
  else
    return types::integer;
}

struct Arg {
  std::string_view key;
  Reader reader = Reader::Json;
  Type type = types::json;
  bool optional = false;  // may be missing or null
};

// An argument the call must carry; type overrides what the pages send for a JSON argument.
template <class T>
consteval Arg required(std::string_view key, Type type = page_type_of<reader_for<T>()>()) {
  return {key, reader_for<T>(), type, false};
}
template <class T>
consteval Arg optional(std::string_view key, Type type = page_type_of<reader_for<T>()>()) {
  return {key, reader_for<T>(), type, true};
}

// ---- Declarations ----

template <std::size_t N>
struct CommandDecl {
  std::string_view name;
  CommandMode mode;
  Type answer;
  std::array<Arg, N> args;

  consteval std::size_t index_of(std::string_view key) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (args[i].key == key) return i;
    }
    return N;
  }
};

// Arguments shared by several commands, spelt once and listed in each declaration.
template <std::size_t N>
using ArgGroup = std::array<Arg, N>;

template <class Part>
consteval std::size_t arg_count() {
  if constexpr (std::is_same_v<Part, Arg>)
    return 1;
  else
    return std::tuple_size_v<Part>;
}

// name, mode, answer, then each argument (an Arg or an ArgGroup).
template <class... Parts>
consteval auto command(std::string_view name, CommandMode mode, Type answer, Parts... parts) {
  CommandDecl<(std::size_t{0} + ... + arg_count<Parts>())> decl{name, mode, answer, {}};
  std::size_t next = 0;
  [[maybe_unused]] auto append = [&](const auto& part) {
    if constexpr (std::is_same_v<std::decay_t<decltype(part)>, Arg>) {
      decl.args[next++] = part;
    } else {
      for (std::size_t i = 0; i < part.size(); ++i) decl.args[next++] = part[i];
    }
  };
  (append(parts), ...);
  return decl;
}

// The declaration without its size, as the registry keeps it.
struct CommandDescription {
  std::string_view name;
  CommandMode mode;
  Type answer;
  const Arg* args;
  std::size_t arg_count;
};

template <std::size_t N>
constexpr CommandDescription describe(const CommandDecl<N>& decl) {
  return {decl.name, decl.mode, decl.answer, decl.args.data(), N};
}

// An argument key written in a body: get<"term">().
template <std::size_t N>
struct Key {
  char text[N]{};
  consteval Key(const char (&key)[N]) { std::copy_n(key, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// Each get<K>() of Args<Decl> the program instantiates adds (command, key) here before main runs,
// so a declared argument no body reads shows without running any body (unread_arguments).
void mark_argument_read(std::string_view command, std::string_view key);

template <const auto& Decl, Key K>
struct ArgumentReadMark {
  static inline const bool marked = (mark_argument_read(Decl.name, K.view()), true);
};

// A call's arguments read through the command's declaration.
template <const auto& Decl>
class Args {
 public:
  explicit Args(const CommandArgs& args) : args_(args) {}

  // The argument under K: its value, or std::optional of it when the declaration lets it be left out.
  template <Key K>
  [[nodiscard]] auto get() const {
    constexpr std::size_t index = Decl.index_of(K.view());
    static_assert(index < Decl.args.size(), "the command declares no argument with this key");
    (void)ArgumentReadMark<Decl, K>::marked;
    constexpr Arg arg = Decl.args[index];
    using T = ReadAs<arg.reader>;
    if constexpr (arg.optional) {
      return args_.optional<T>(K.view());
    } else {
      return args_.required<T>(K.view());
    }
  }

  std::string_view command() const { return args_.command(); }

 private:
  const CommandArgs& args_;
};

}  // namespace ferrowhistle::commands
