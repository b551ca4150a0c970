#pragma once
// The stored voice commands: the page's list, save, delete and import, and the import operation
// that backup restore shares. Every writer checks the phrase and step rules first.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::voice_commands {

struct VoiceCommandImportSummary {
  std::uint64_t added = 0;
  std::uint64_t skipped = 0;

  friend bool operator==(const VoiceCommandImportSummary&, const VoiceCommandImportSummary&) = default;
};

// Inserts or updates by id; an existing row keeps its created_at.
database::Status upsert_voice_command(database::Database& db, const database::VoiceCommand& command);

// Adds the list, skipping commands the rules refuse or whose phrase is already stored. With merge
// set, a command first updates the stored one with its id or, failing that, its phrase. Begins no
// transaction: the caller holds the lock and decides.
database::Result<VoiceCommandImportSummary> import_voice_command_list(database::Database& db,
                                                                      const std::vector<database::VoiceCommand>& list,
                                                                      bool merge);

std::expected<std::vector<database::VoiceCommand>, std::string> list_voice_commands(const DatabaseSlot& db_slot);
// Creates (empty or unknown id) or changes one command and answers it as stored.
std::expected<database::VoiceCommand, std::string> save_voice_command(const DatabaseSlot& db_slot,
                                                                      database::VoiceCommand command);
std::expected<bool, std::string> delete_voice_command(const DatabaseSlot& db_slot, std::string_view id);
// All of the list or none of it is stored.
std::expected<VoiceCommandImportSummary, std::string> import_voice_commands(
    const DatabaseSlot& db_slot, const std::vector<database::VoiceCommand>& list);

}  // namespace ferrowhistle::voice_commands
