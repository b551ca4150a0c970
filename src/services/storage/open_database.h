#pragma once
// Opening the application database and keeping it in AppState for the rest of the process.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "services/database/database.h"

namespace ferrowhistle {
struct AppState;
}

namespace ferrowhistle::storage {

inline constexpr std::string_view kDatabaseFileName = "ferrowhistle.db";

// Opens the file, registers fw_word_count, brings the schema up to date and runs the one-time
// learned-targets migration. A failing fatal step closes the connection again.
database::Result<std::unique_ptr<database::Database>> open_database(const std::filesystem::path& path);

// Who opens the database: the setup step at start-up, or a command that found it missing later
// (only then is it worth a warning).
enum class DatabaseOpening { AtStartUp, OnDemand };

// Opens the database of this build's application-data folder once per process and stores it in
// state.db; returns at once when a connection is stored. The error is the page's text.
std::expected<void, std::string> ensure_database(AppState& state, DatabaseOpening opening = DatabaseOpening::OnDemand);
// The same with the application-data folder given (nothing: no home folder).
std::expected<void, std::string> ensure_database(AppState& state, const std::optional<std::filesystem::path>& folder,
                                                 DatabaseOpening opening = DatabaseOpening::OnDemand);

}  // namespace ferrowhistle::storage
