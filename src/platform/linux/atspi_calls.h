#pragma once
// Calls on the desktop's accessibility bus under one time budget: each call waits no longer than
// its own limit nor past the budget, so a program that never answers, or answers forever, holds
// its caller for the budget at most.
#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>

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

// An "(so)" reference, or nothing for the null object the toolkits send for "none".
std::optional<ObjectRef> object_ref(GVariant* so);

}  // namespace ferrowhistle::platform::atspi
