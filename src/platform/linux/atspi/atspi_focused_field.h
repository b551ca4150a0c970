#pragma once
// Other programs' focused text fields through the desktop's accessibility bus (AT-SPI 2): the
// field's text and its selection or caret, and removing a range of it. Programs that expose no
// text there read as nothing. Every read or removal is done within one time budget and visits a
// bounded number of objects, whatever the other program claims or leaves unanswered.
#include <memory>
#include <mutex>

#include "platform/focused_field.h"

// Declared here rather than included: the GIO headers clash with Qt's keywords in files that
// include both.
typedef struct _GDBusConnection GDBusConnection;

namespace ferrowhistle::platform {

class AtspiFocusedFieldReader final : public FocusedFieldReader {
 public:
  // Nothing when no accessibility bus can be reached. Asks the desktop to turn accessibility on,
  // so that toolkits which wait for that expose their fields.
  static std::unique_ptr<AtspiFocusedFieldReader> open();
  ~AtspiFocusedFieldReader() override;
  AtspiFocusedFieldReader(const AtspiFocusedFieldReader&) = delete;
  AtspiFocusedFieldReader& operator=(const AtspiFocusedFieldReader&) = delete;
  std::optional<FocusedField> read(std::int64_t pid) override;
  std::optional<std::int64_t> character_count(std::int64_t pid) override;
  bool delete_text(std::int64_t pid, std::int64_t location, std::int64_t length) override;

 private:
  explicit AtspiFocusedFieldReader(GDBusConnection* bus) : bus_(bus) {}
  // The connection, opened again when the bus went away since; nothing when it cannot be.
  GDBusConnection* connection();
  // One read or removal at a time: a second waits for the first's budget at most.
  std::mutex mutex_;
  GDBusConnection* bus_;  // owned
};

}  // namespace ferrowhistle::platform
