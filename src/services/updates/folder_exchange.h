#pragma once
// Putting a new version's folder in the program's place so that any start finds a whole program
// that has shown it starts. Before the folders are exchanged, a record beside the program's folder
// names the folder that will hold the other version and the new folder's identity; it says
// "confirmed" once the new version answered the start check, and goes once the old version is
// removed. A start that finds the record unconfirmed puts the old version back, whichever version
// it is. The install holds the exchange lock on both folders throughout.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/updates/exchange_record.h"

namespace ferrowhistle::updates {

// The steps of an exchange, in their order; each is reported once it is done.
enum class ExchangeStep { Recorded, Exchanged, StartChecked, Confirmed, OldRemoved };
using ExchangeObserver = std::function<void(ExchangeStep)>;

// Exchanges program_folder with fresh (a whole new version beside it), asks the new program
// (program_folder / program_name) for its version within the deadline, and either keeps it and
// removes the old one, or puts the old one back. The error says what happened; after it the old
// version is in place.
std::expected<void, std::string> exchange_program_folder(const std::filesystem::path& program_folder,
                                                         const std::filesystem::path& fresh,
                                                         const std::string& program_name, std::string_view version,
                                                         std::chrono::milliseconds start_deadline,
                                                         const ExchangeObserver& observe = {});

// What a start found of an exchange that did not finish.
struct SettledExchange {
  bool put_back = false;  // the unconfirmed new version was taken out of the program's place now
  std::string said;       // the sentence for the log; empty when there was nothing to do
  // For the user at the next window: an update undone because its version never confirmed that it
  // starts (told by the start of the version put back).
  std::optional<std::string> notice;
};

// The user's sentence for an update whose version was put back.
std::string put_back_notice(std::string_view version);

// Run at each start, before the program uses its folder: finishes or undoes the exchange a
// record names. A start that puts the version before back marks the record so, and that version's
// own start then removes the new one and tells. Safe to interrupt and run again.
SettledExchange settle_unfinished_exchange(const std::filesystem::path& program_folder);

}  // namespace ferrowhistle::updates
