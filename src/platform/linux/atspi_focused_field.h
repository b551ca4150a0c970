#pragma once
// Other programs' focused text fields through the desktop's accessibility bus (AT-SPI 2): the
// field's text and its selection or caret. Programs that expose no text there read as nothing.
#include <memory>
#include <mutex>

#include "platform/focused_field.h"

typedef struct _GMainContext GMainContext;

namespace ferrowhistle::platform {

class AtspiFocusedFieldReader final : public FocusedFieldReader {
 public:
  // Nothing when no accessibility bus can be reached. Asks the desktop to turn accessibility on,
  // so that toolkits which wait for that expose their fields.
  static std::unique_ptr<AtspiFocusedFieldReader> open();
  std::optional<FocusedField> read(std::int64_t pid) override;

 private:
  explicit AtspiFocusedFieldReader(GMainContext* context) : context_(context) {}
  // The accessibility library is not thread-safe: one read at a time, and its bus messages are
  // handled only here, on a main context of its own.
  std::mutex mutex_;
  GMainContext* context_;  // kept for as long as the process runs: the library holds on to it
};

}  // namespace ferrowhistle::platform
