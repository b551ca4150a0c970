#include "services/dictionary/edition_dictionary.h"

#include <array>
#include <utility>

#include "core/log.h"
#include "services/database/database_error.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

constexpr std::array<std::string_view, 4> kEditionCategories{"healthcare", "legal", "finance", "insurance"};

struct BundleCategory {
  std::string_view bundle_identifier;
  std::string_view category;
};
constexpr std::array<BundleCategory, 4> kBundleCategories{{
    {"com.ferrowhistle.legal", "legal"},
    {"com.ferrowhistle.finance", "finance"},
    {"com.ferrowhistle.insurance", "insurance"},
    {"com.ferrowhistle.healthcare", "healthcare"},
}};

database::Result<std::int64_t> count_rows(database::Database& db, std::string_view sql, std::string_view category) {
  auto statement = db.prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind_text(1, category); !bound) return std::unexpected(std::move(bound.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(database::DatabaseError::query("COUNT gave no row"));
  return statement->int64(0);
}

}  // namespace

std::optional<std::string> edition_category(std::optional<std::string_view> edition, std::string_view bundle_identifier) {
  if (edition) {
    for (std::string_view category : kEditionCategories) {
      if (*edition == category) return std::string(category);
    }
  }
  for (const BundleCategory& entry : kBundleCategories) {
    if (bundle_identifier == entry.bundle_identifier) return std::string(entry.category);
  }
  return std::nullopt;
}

database::Result<std::int64_t> count_dictionary_terms(database::Database& db, std::string_view category) {
  return count_rows(db, "SELECT COUNT(*) FROM dictionary WHERE category = ?1", category);
}

database::Result<std::int64_t> count_dictionary_tombstones(database::Database& db, std::string_view category) {
  return count_rows(db, "SELECT COUNT(*) FROM dictionary_tombstones WHERE category = ?1", category);
}

std::expected<std::optional<std::string>, std::string> ensure_edition_dictionary(
    const DatabaseSlot& db, std::optional<std::string_view> edition,
    std::string_view label, std::string_view bundle_identifier) {
  std::optional<std::string> category = edition_category(edition, bundle_identifier);
  if (!category) return std::nullopt;

  // The lock is taken per count so that other commands may run in between.
  std::int64_t terms = 0;
  {
    auto connection = db->lock();
    if (!*connection) return std::unexpected(std::string(database::kNotInitialized));
    auto counted = count_dictionary_terms(**connection, *category);
    if (!counted) return std::unexpected("Failed to count " + *category + " dictionary terms: " + counted.error().display());
    terms = *counted;
  }
  std::int64_t tombstones = 0;
  {
    auto connection = db->lock();
    if (!*connection) return std::unexpected(std::string(database::kNotInitialized));
    auto counted = count_dictionary_tombstones(**connection, *category);
    if (!counted) return std::unexpected("Failed to count deleted " + *category + " terms: " + counted.error().display());
    tombstones = *counted;
  }

  // Tombstones alone count as present: a user who deleted every preloaded term keeps it that way.
  if (terms != 0 || tombstones != 0) {
    kLog.info("{}: verified {} dictionary with {} terms", label, *category, terms);
    return category;
  }
  return recover_missing_edition_dictionary(db, *category, label);
}

std::expected<std::optional<std::string>, std::string> recover_missing_edition_dictionary(
    const DatabaseSlot&, const std::string& category, std::string_view label) {
  static_assert(!kEmbeddedEditionDictionariesAvailable, "recover from the embedded terms once they are built in");
  kLog.warn("{}: {} dictionary is empty and no embedded {} dictionary is available in this build; continuing without "
            "preloaded terms",
            label, category, category);
  return category;
}

}  // namespace ferrowhistle::dictionary
