#pragma once
// Merging the user part of a backup into the local store: vocabulary sets, the dictionary with
// its tombstones, seeded-shortcut bookkeeping, text shortcuts, learned corrections, the learning
// step and team packs. The caller holds the database lock and the restore's transaction.
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::backup {

// Items of one kind left out because the program would not store them as they are: how many, and
// the reason of the first.
struct SkippedItems {
  std::uint64_t count = 0;
  std::string first_reason;

  void add(std::string reason) {
    if (count++ == 0) first_reason = std::move(reason);
  }
  friend bool operator==(const SkippedItems&, const SkippedItems&) = default;
};

struct RestoreCounts {
  std::uint64_t dictionary = 0;
  std::uint64_t shortcuts = 0;
  std::uint64_t learned_corrections = 0;
  // Local corrections left as they were because they were changed after the backup's copy.
  std::uint64_t kept_local = 0;
  SkippedItems skipped_terms;
  SkippedItems skipped_shortcuts;
  SkippedItems skipped_corrections;

  friend bool operator==(const RestoreCounts&, const RestoreCounts&) = default;
};

// The counts, or a text that begins with "Restore failed: ".
std::expected<RestoreCounts, std::string> restore_user_data(database::Database& db,
                                                            const database::BackupUserData& data);

database::Result<std::set<std::string>> read_id_set(database::Database& db, std::string_view query);

// The number of packs recorded.
database::Result<std::uint64_t> restore_team_packs(database::Database& db,
                                                   const std::vector<database::BackupPack>& packs,
                                                   const std::set<std::string>& dictionary_ids,
                                                   const std::set<std::string>& shortcut_ids);

// True when both times read and the local one is later: the local copy is then kept.
bool local_copy_is_newer(std::string_view local_updated_at, std::string_view backup_updated_at);

}  // namespace ferrowhistle::backup
