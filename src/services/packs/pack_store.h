#pragma once
// Imported packs in the database: the vocab_packs row and the pack_id of every dictionary row and
// text shortcut a pack brought. The store functions run on a connection the caller holds locked;
// the command forms take the lock themselves and release it before the change notice.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::global_expander {
class GlobalExpander;
}

namespace ferrowhistle::packs {

// A pack was installed or removed.
inline constexpr pages::Event<void> kPacksChangedEvent{"packs-changed"};

struct RemovalCounts {
  std::int64_t terms = 0;
  std::int64_t shortcuts = 0;
  std::int64_t sets = 0;

  friend bool operator==(const RemovalCounts&, const RemovalCounts&) = default;
};

// The imported pack of this id, or nothing.
database::Result<std::optional<database::PackSummary>> read_pack_row(database::Database& db, std::string_view id);

// The pack's set names that no dictionary row outside the pack uses, in the pack's order.
database::Result<std::vector<std::string>> list_pack_only_sets(database::Database& db,
                                                               const database::PackSummary& pack);

// Deletes the pack's terms, shortcuts, the sets only it used and its row, and advances the
// dictionary version. Opens no transaction: the caller runs it inside its own.
database::Result<RemovalCounts> delete_pack_rows(database::Database& db, const database::PackSummary& pack);

// Compact JSON array text of the texts.
std::string string_list_to_json(const std::vector<std::string>& texts);

// After a committed change, with the database lock released: recognition context, the
// vocabulary-set notice, the expander's triggers, then "packs-changed". Never fails.
void notify_packs_changed(const DatabaseSlot& db_slot, const EngineSlot& engine_slot, platform::Shell& shell,
                          global_expander::GlobalExpander& expander);

std::expected<std::vector<database::PackSummary>, std::string> list_packs(const DatabaseSlot& db_slot);
std::expected<RemovalCounts, std::string> remove_pack(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                      platform::Shell& shell, global_expander::GlobalExpander& expander,
                                                      std::string_view id);

}  // namespace ferrowhistle::packs
