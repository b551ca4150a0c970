/*
 * Carries packs between files and the database: preview reports what an import would do, import
 * does it, and export writes chosen vocabulary to a file. Preview and import take the same path,
 * opening the file, finding an earlier copy by id, taking the local vocabulary without that copy
 * and analysing the clashes; only import goes on to write. The hash from the preview must be
 * passed to import, which refuses when the file's bytes differ. File work happens outside the
 * database lock, and import sends its notices after releasing it.
 */
#include "services/packs/pack_transfer.h"

#include <fmt/format.h>

#include <stdexcept>
#include <unordered_set>

#include "core/log.h"
#include "services/audit/audit_hash.h"
#include "services/database/list_queries.h"
#include "services/database/records_json.h"
#include "services/database/transaction.h"
#include "services/exports/export_destination.h"
#include "services/exports/export_file.h"
#include "services/packs/pack_store.h"
#include "util/edition.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace ferrowhistle::packs {
namespace {

using database::Database;
using database::Result;
using nlohmann::ordered_json;

constexpr log::Logger kLog{"ferrowhistle::services::packs"};

// The list stops at kMaxListedClashes; callers send clash_total beside it so that the full number
// is still known.
ordered_json clashes_json(const PackAnalysis& analysis) {
  ordered_json clashes = ordered_json::array();
  const std::size_t listed = std::min(analysis.clashes.size(), kMaxListedClashes);
  for (std::size_t index = 0; index < listed; ++index) {
    const auto& clash = analysis.clashes[index];
    clashes.push_back(ordered_json{{"kind", clash.kind}, {"item", clash.item}, {"reason", clash.reason}});
  }
  return clashes;
}

ordered_json preview_json(const OpenedPack& opened, const std::optional<database::PackSummary>& previous,
                          const PackAnalysis& analysis) {
  ordered_json out;
  // Covers the raw bytes as read, not the parsed records, so even a change of white space counts
  // as another file when import_pack compares it.
  out["hash"] = audit::sha256_hex(opened.bytes);
  out["id"] = opened.pack.id;
  out["name"] = opened.pack.name;
  out["edition"] = opened.pack.edition;
  out["created_at"] = opened.pack.created_at;
  // Both branches are made ordered_json so that they share a type; null tells the page that this
  // pack id is not imported yet.
  out["previous"] = previous ? ordered_json(*previous) : ordered_json(nullptr);
  ordered_json sets = ordered_json::array();
  std::uint64_t terms_added = 0;
  for (const auto& set : analysis.sets) {
    ordered_json sample = ordered_json::array();
    // A few terms stand for the set, while term_count gives the real number: a set shorter than
    // kSampleTerms is shown whole.
    for (std::size_t index = 0; index < std::min(set.terms.size(), kSampleTerms); ++index) {
      sample.push_back(set.terms[index].term);
    }
    sets.push_back(ordered_json{{"pack_name", set.pack_name},
                                {"local_name", set.local_name},
                                {"term_count", set.terms.size()},
                                {"sample", std::move(sample)}});
    terms_added += set.terms.size();
  }
  out["sets"] = std::move(sets);
  out["terms_added"] = terms_added;
  ordered_json shortcuts = ordered_json::array();
  for (const auto& shortcut : analysis.shortcuts) {
    shortcuts.push_back(ordered_json{{"trigger", shortcut.trigger},
                                     {"spoken_name", shortcut.spoken_name},
                                     {"expansion_start", utf8::first_chars(shortcut.expansion, kExpansionStartChars)}});
  }
  out["shortcuts"] = std::move(shortcuts);
  out["clashes"] = clashes_json(analysis);
  out["clash_total"] = analysis.clashes.size();
  out["invalid"] = analysis.invalid;
  out["commands_skipped"] = analysis.commands_skipped;
  return out;
}

// Turns the exception into a database error, so that the transaction callbacks end by returning a
// status like their other failures.
Result<std::string> new_row_id() {
  try {
    return uuid::new_v4();
  } catch (const std::runtime_error& error) {
    return std::unexpected(database::DatabaseError::query(error.what()));
  }
}

// Binds the values to ?1, ?2, ... (texts, or integers for booleans) and runs the statement.
template <class... Values>
database::Status insert_row(Database& db, std::string_view sql, const Values&... values) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  int index = 0;
  database::Status bound{};
  // The comma fold below calls this from left to right, so the first value goes to ?1, the second
  // to ?2 and so on. After a failed binding the rest are skipped and the first error is kept for
  // the test that follows.
  auto bind = [&](const auto& value) {
    ++index;
    if (!bound) return;
    // Only an exact bool is bound as an integer; a value of another type has to be something
    // bind_text accepts.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
      bound = statement->bind_int64(index, value ? 1 : 0);
    } else {
      bound = statement->bind_text(index, value);
    }
  };
  (bind(values), ...);
  if (!bound) return bound;
  return statement->run();
}

// Filled inside the import transaction and read after it. The counts describe the database only
// when the transaction succeeded; nothing_to_replace_with is meaningful when it failed.
struct ImportCounts {
  std::vector<std::string> sets;
  std::uint64_t terms = 0;
  std::uint64_t shortcuts = 0;
  bool replaced = false;
  std::string replaced_name;  // the earlier copy's name
  // Set when a pack that is already imported would now add neither sets nor shortcuts; it selects
  // a sentence of its own over the general failure.
  bool nothing_to_replace_with = false;
  PackAnalysis analysis;
};

// The order of placeholders must match the argument order in insert_analysis, since values are
// bound by position. Pack terms start with user_modified 0 and carry the pack's id in the last
// column, by which delete_pack_rows finds them.
constexpr std::string_view kInsertTerm =
    "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, user_modified, "
    "vocab_set, pack_id)\nVALUES (?1, ?2, ?3, ?4, ?5, 'general', ?6, 0, ?7, ?8)";
// Imported shortcuts are enabled from the start; the switch_on choice applies to vocabulary sets
// only.
constexpr std::string_view kInsertShortcut =
    "INSERT INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, created_at, "
    "spoken_name, pack_id)\nVALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, ?8)";
constexpr std::string_view kInsertPack =
    "INSERT INTO vocab_packs (id, name, edition, sets, created_at, imported_at)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// Stops at the first failure with some rows already written, so it must run inside the caller's
// transaction. One time stamp is shared by all rows of the import.
database::Status insert_analysis(Database& db, const PackFile& pack, bool switch_on, ImportCounts& counts) {
  const std::string now = time_text::now_rfc3339_utc();
  for (const auto& set : counts.analysis.sets) {
    if (auto added = insert_row(db, "INSERT INTO vocab_sets (name, active, created_at) VALUES (?1, ?2, ?3)",
                                set.local_name, switch_on, now);
        !added) {
      return added;
    }
    // The local name is recorded, not the pack's own, because the names stored in the pack's row
    // are later compared with vocab_set when the pack is removed.
    counts.sets.push_back(set.local_name);
    for (const auto& term : set.terms) {
      auto id = new_row_id();
      if (!id) return std::unexpected(id.error());
      if (auto added = insert_row(db, kInsertTerm, *id, term.term, string_list_to_json(term.alternatives),
                                  term.category, term.use_in_prompt, now, set.local_name, pack.id);
          !added) {
        return added;
      }
      ++counts.terms;
    }
  }
  for (const auto& shortcut : counts.analysis.shortcuts) {
    auto id = new_row_id();
    if (!id) return std::unexpected(id.error());
    if (auto added = insert_row(db, kInsertShortcut, *id, shortcut.trigger, shortcut.expansion, shortcut.category,
                                shortcut.case_sensitive, now, shortcut.spoken_name, pack.id);
        !added) {
      return added;
    }
    ++counts.shortcuts;
  }
  // Without a term or shortcut there is nothing for a pack row to own, so none is written. A pack
  // with 0 terms and 2 shortcuts does get one, and with no sets its list is stored as [].
  if (counts.terms + counts.shortcuts > 0) {
    if (auto added = insert_row(db, kInsertPack, pack.id, pack.name, pack.edition, string_list_to_json(counts.sets),
                                pack.created_at, now);
        !added) {
      return added;
    }
  }
  // Advanced even when the import brought shortcuts only or nothing at all. When an earlier copy
  // was replaced, delete_pack_rows has advanced it once already.
  return db.execute("UPDATE dictionary_version SET version = version + 1 WHERE id = 1");
}

// The export file's extension: "fwpack" in any ASCII case on a plain last component.
bool has_fwpack_extension(const std::filesystem::path& path) {
  // Only the part after the last dot counts: "team.FWPACK" passes, "team.fwpack.txt" does not, and
  // neither does ".fwpack", whose only dot comes first.
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return text::ascii_iequals(std::string_view(name).substr(dot + 1), "fwpack");
}

using SetTerms = std::vector<std::pair<std::string, std::vector<database::DictionaryTerm>>>;

struct ExportSelection {
  SetTerms sets;
  std::vector<database::ExpanderSnippet> shortcuts;
};

// Reads everything it needs while the caller holds the lock and returns copies, so building and
// writing the file can go on without the database.
std::expected<ExportSelection, std::string> select_for_export(Database& db, const ExportRequest& request,
                                                              const std::string& pack_name) {
  auto terms = database::list_user_dictionary_terms(db);
  if (!terms) return std::unexpected(fmt::format("Failed to read the dictionary: {}", terms.error().display()));
  ExportSelection selection;
  // Sets keep the order of the request. A name that matches no term gives an empty entry, which
  // build_pack_file drops.
  for (const auto& name : request.sets) {
    std::vector<database::DictionaryTerm> members;
    for (const auto& term : *terms) {
      if (term.vocab_set == name) members.push_back(term);
    }
    selection.sets.emplace_back(name, std::move(members));
  }
  if (request.include_unsorted) {
    std::vector<database::DictionaryTerm> unsorted;
    for (const auto& term : *terms) {
      if (term.vocab_set.empty()) unsorted.push_back(term);
    }
    // Terms outside any set travel in a set named after the pack. If a chosen set already has that
    // name, ignoring ASCII case, they join it, so the file does not get two sets of one name: for
    // the pack "Clinic", a set "clinic" of 4 terms and 3 unsorted ones become one set of 7.
    auto same_name = std::find_if(selection.sets.begin(), selection.sets.end(),
                                  [&](const auto& set) { return text::ascii_iequals(set.first, pack_name); });
    if (same_name != selection.sets.end()) {
      same_name->second.insert(same_name->second.end(), unsorted.begin(), unsorted.end());
    } else {
      selection.sets.emplace_back(pack_name, std::move(unsorted));
    }
  }
  auto snippets = database::list_expander_snippets(db);
  if (!snippets) return std::unexpected(fmt::format("Failed to read shortcuts: {}", snippets.error().display()));
  // Ids that match no shortcut are passed over without an error, and the result follows the
  // database's order rather than the request's.
  const std::unordered_set<std::string> wanted(request.shortcut_ids.begin(), request.shortcut_ids.end());
  for (auto& snippet : *snippets) {
    if (wanted.contains(snippet.id)) selection.shortcuts.push_back(std::move(snippet));
  }
  return selection;
}

}  // namespace

// The file is opened and parsed before the lock is taken, so other users of the database do not
// wait for the disk. This function itself writes nothing.
std::expected<ordered_json, std::string> preview_pack(const DatabaseSlot& db_slot, const std::filesystem::path& path) {
  auto opened = open_pack_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto previous = read_pack_row(**db, opened->pack.id);
  if (!previous) return std::unexpected(fmt::format("Failed to check the pack: {}", previous.error().display()));
  // Leaving out the earlier copy matters when the same pack is opened again; otherwise its own
  // terms would clash with themselves.
  auto local = snapshot_local_vocabulary(**db, *previous);
  if (!local) return std::unexpected(fmt::format("Failed to check the pack: {}", local.error().display()));
  return preview_json(*opened, *previous, analyse_pack_clashes(opened->pack, *local));
}

std::expected<ordered_json, std::string> import_pack(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                     platform::Shell& shell, global_expander::GlobalExpander& expander,
                                                     const std::filesystem::path& path, std::string_view hash,
                                                     bool switch_on) {
  auto opened = open_pack_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // Compares the very bytes that were parsed a moment ago, so the records imported below are the
  // ones the hash vouches for, without a second read.
  if (audit::sha256_hex(opened->bytes) != hash) {
    return std::unexpected(std::string("The pack file changed since the preview. Open it again."));
  }
  const PackFile& pack = opened->pack;
  ImportCounts counts;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    // The analysis is done again inside the transaction instead of trusting the preview, as the
    // user's vocabulary may have changed in between.
    auto imported = database::in_transaction(**db, [&]() -> database::Status {
      auto previous = read_pack_row(**db, pack.id);
      if (!previous) return std::unexpected(previous.error());
      auto local = snapshot_local_vocabulary(**db, *previous);
      if (!local) return std::unexpected(local.error());
      counts.analysis = analyse_pack_clashes(pack, *local);
      if (*previous) {
        // Replacing the earlier copy with nothing would silently delete it.
        if (counts.analysis.sets.empty() && counts.analysis.shortcuts.empty()) {
          counts.nothing_to_replace_with = true;
          return std::unexpected(database::DatabaseError::query("nothing to import"));
        }
        // Must come before insert_analysis, so that the new rows do not meet the earlier copy's
        // pack id and set names. Being in the same transaction, the deletion and the insertions
        // succeed or fail together.
        if (auto deleted = delete_pack_rows(**db, **previous); !deleted) return std::unexpected(deleted.error());
        counts.replaced = true;
        counts.replaced_name = (*previous)->name;
      }
      return insert_analysis(**db, pack, switch_on, counts);
    });
    // Tested before the general failure, because this case also leaves an error in imported.
    if (counts.nothing_to_replace_with) {
      return std::unexpected(std::string(
          "This pack would add nothing now, so your earlier import of it was kept. Remove it first to take it away."));
    }
    if (!imported) return std::unexpected(fmt::format("Failed to import the pack: {}", imported.error().display()));
  }
  kLog.info("Pack imported: {} terms, {} shortcuts, {} skipped", counts.terms, counts.shortcuts,
            counts.analysis.clashes.size());
  // Only the id makes two files the same pack; the preview warned the user, the log keeps it.
  if (counts.replaced && counts.replaced_name != pack.name) {
    kLog.warn("Pack import replaced an earlier pack of another name that had the same id");
  }
  // Called after the block that holds the lock has closed, and only once the import has succeeded.
  notify_packs_changed(db_slot, engine_slot, shell, expander);

  ordered_json out;
  out["pack_id"] = pack.id;
  // These are the names the sets were given on this device, which may differ from those in the
  // pack.
  out["sets"] = counts.sets;
  out["terms_added"] = counts.terms;
  out["shortcuts_added"] = counts.shortcuts;
  out["replaced"] = counts.replaced;
  out["clashes"] = clashes_json(counts.analysis);
  out["clash_total"] = counts.analysis.clashes.size();
  out["invalid"] = counts.analysis.invalid;
  out["commands_skipped"] = counts.analysis.commands_skipped;
  return out;
}

std::expected<ExportCounts, std::string> export_pack(const DatabaseSlot& db_slot, const ExportRequest& request,
                                                     std::span<const std::filesystem::path> allowed_folders) {
  // The extension, the folder and the name are checked before the database is touched, so a
  // request with a bad target fails without reading any vocabulary.
  if (!has_fwpack_extension(request.path)) return std::unexpected(std::string("Packs are saved as a .fwpack file."));
  std::filesystem::path folder;
  // Returns a refusal, or nothing once it has filled in folder.
  if (auto refused = exports::resolve_export_folder(request.path, allowed_folders, folder)) {
    return std::unexpected(std::move(*refused));
  }
  auto name = validate_pack_name(request.name);
  if (!name) return std::unexpected(std::move(name.error()));

  // Declared outside the block so that the selection outlives the lock; serialising and writing
  // then happen without holding it.
  std::expected<ExportSelection, std::string> selection;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    selection = select_for_export(**db, request, *name);
  }
  if (!selection) return std::unexpected(std::move(selection.error()));

  // The build's own edition: the recorded one reads "general" until the first audit entry of a run.
  auto pack = build_pack_file(*name, edition::kEdition, selection->sets, selection->shortcuts);
  if (!pack) return std::unexpected(std::move(pack.error()));
  auto bytes = write_pack_json(*pack);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Writes into the folder resolved above and takes only the file name from the request. The bytes
  // are complete and have been read back by then, so a refused pack does not touch the target
  // file.
  if (auto written = exports::replace_file_in_folder(folder, request.path.filename().string(), *bytes); !written) {
    return std::unexpected(exports::save_failure(request.path, written.error()));
  }
  // Counted from the built pack rather than the request, because empty sets were left out: three
  // chosen sets, one of them empty, are reported as 2.
  ExportCounts counts{pack->sets.size(), 0, pack->shortcuts.size()};
  for (const auto& set : pack->sets) counts.terms += set.terms.size();
  return counts;
}

}  // namespace ferrowhistle::packs
