#pragma once
// Calls on the desktop's accessibility bus under one time budget: each call waits no longer than
// its own limit nor past the budget, so a program that never answers, or answers forever, holds
// its caller for the budget at most.
#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/glib_handles.h"

namespace ferrowhistle::platform::atspi {

// One object on the accessibility bus: the bus name of its program and its object path.
struct ObjectRef {
  std::string bus_name;
  std::string path;
};

class BudgetedCalls {
 public:
  BudgetedCalls(GDBusConnection* bus, std::chrono::milliseconds budget, std::chrono::milliseconds per_call);

  // The reply, of `reply_type`; nothing on an error, a reply of another type, or when the budget
  // is spent. Takes ownership of a floating `args`.
  glib::Variant call(const ObjectRef& object, const char* interface, const char* method, GVariant* args,
                     const char* reply_type);
  // A property's value (the variant unwrapped), of `type`; nothing as above.
  glib::Variant property(const ObjectRef& object, const char* interface, const char* name, const char* type);
  bool spent() const { return std::chrono::steady_clock::now() >= deadline_; }

 private:
  GDBusConnection* bus_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds per_call_;
};

// A connection to the desktop's accessibility bus, after telling the desktop that an assistive
// program runs (toolkits that wait for that then expose their fields); nothing when there is no
// such bus or it does not answer in time.
glib::Object<GDBusConnection> connect_accessibility_bus();

// An "i" value, or nothing.
std::optional<std::int32_t> int_of(const glib::Variant& value);

// An object's states as AT-SPI's two 32-bit words.
struct States {
  std::uint64_t bits = 0;
  bool has(AtspiStateType state) const { return state < 64 && ((bits >> state) & 1U) != 0; }
};
// Nothing when the object does not answer.
std::optional<States> states_of(BudgetedCalls& calls, const ObjectRef& node);
std::int32_t child_count(BudgetedCalls& calls, const ObjectRef& node);
std::optional<ObjectRef> child_at(BudgetedCalls& calls, const ObjectRef& node, std::int32_t index);

// An "(so)" reference, or nothing for the null object the toolkits send for "none".
std::optional<ObjectRef> object_ref(GVariant* so);

// A program the accessibility registry lists, with the process that owns its bus name.
struct RegisteredProgram {
  ObjectRef root;
  std::int64_t pid = 0;
};

// The registry's programs, at most `limit`; stops after the first that `wanted` accepts when given.
std::vector<RegisteredProgram> registered_programs(BudgetedCalls& calls, std::size_t limit,
                                                   const std::function<bool(const RegisteredProgram&)>& wanted = {});

}  // namespace ferrowhistle::platform::atspi
