#pragma once
// The fw_meta key/value table.
#include <optional>
#include <string>
#include <string_view>

#include "services/database/database.h"

namespace ferrowhistle::database {

// The value stored under key, or nothing when the key has no row.
Result<std::optional<std::string>> get_meta_value(Database& db, std::string_view key);
// Inserts the key or replaces its value.
Status set_meta_value(Database& db, std::string_view key, std::string_view value);

}  // namespace ferrowhistle::database
