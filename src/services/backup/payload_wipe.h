#pragma once
// Wiping the text a restore parsed out of a backup before its memory is given back: every string
// of the records and the string values of the settings (their member names are left: they name
// settings, and cannot be changed in place).
#include <nlohmann/json.hpp>

#include "services/database/records.h"

namespace ferrowhistle::backup {

// The whole buffer, spare room included; the text is empty afterwards.
void wipe(std::string& text);
void wipe(database::TranscriptionRecord& record);
void wipe(database::BackupUserData& data);
void wipe(nlohmann::ordered_json& value);

}  // namespace ferrowhistle::backup
