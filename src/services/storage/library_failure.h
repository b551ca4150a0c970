#pragma once
// Why the library could not be opened, as the user is told it on Home, where Retry opens it
// again: one sentence picked by SQLite's result code, naming the file where the user must act on
// it. The error's own words go to the log.
#include <filesystem>
#include <string>

#include "services/database/database_error.h"

namespace ferrowhistle::storage {

std::string library_failure_sentence(const database::DatabaseError& error, const std::filesystem::path& file);

// The application-data folder that could not be made.
std::string data_folder_failure_sentence(const std::filesystem::path& folder);

}  // namespace ferrowhistle::storage
