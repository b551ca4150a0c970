/*
 * Decides which preloaded dictionary category applies and makes sure the database holds its terms.
 * The work runs in short steps that take the database lock one at a time and turn a database error
 * into a text for the page. ensure_edition_dictionary counts rows and tombstones and goes on to
 * the recovery only when both are zero, while ensure_preloaded_dictionary seeds on every call and
 * then has the recognition context rebuilt. Both parse the embedded text before the seeding takes
 * its lock, so other commands don't wait on the JSON.
 */
#include "services/dictionary/edition_dictionary.h"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

#include "core/log.h"
#include "services/database/database_error.h"
#include "services/database/meta.h"
#include "services/dictionary/edition_terms.h"
#include "services/dictionary/preloaded_seeding.h"
#include "services/dictionary/recognition_context.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

struct ApplicationCategory {
  std::string_view application_id;
  std::string_view category;
};
// Ids are compared whole, so "com.ferrowhistle.legal" gives "legal" while the same id with a
// suffix matches no entry.
constexpr std::array<ApplicationCategory, 4> kApplicationCategories{{
    {"com.ferrowhistle.legal", "legal"},
    {"com.ferrowhistle.finance", "finance"},
    {"com.ferrowhistle.insurance", "insurance"},
    {"com.ferrowhistle.healthcare", "healthcare"},
}};

// Runs one step under the database lock; the error text is "{prefix}: {database error}".
template <class T, class Step>
std::expected<T, std::string> locked_step(const DatabaseSlot& db, std::string_view prefix, Step step) {
  auto connection = db->lock();
  // The slot can be locked and still hold no database. Then step isn't called, and the text goes
  // out without the prefix.
  if (!*connection) return std::unexpected(std::string(database::kNotInitialized));
  database::Result<T> result = step(**connection);
  if (!result) return std::unexpected(fmt::format("{}: {}", prefix, result.error().display()));
  return std::move(*result);
}

std::expected<std::int64_t, std::string> count_terms(const DatabaseSlot& db, std::string_view prefix,
                                                     std::string_view category) {
  // Capturing category by reference is enough, because locked_step calls the lambda before it
  // returns.
  return locked_step<std::int64_t>(
      db, prefix, [&](database::Database& connection) { return count_dictionary_terms(connection, category); });
}

std::expected<std::int64_t, std::string> seed_terms(const DatabaseSlot& db, std::string_view category,
                                                    const std::vector<database::DictionaryTerm>& terms) {
  return locked_step<std::int64_t>(
      db, fmt::format("Failed to load embedded {} dictionary", category),
      [&](database::Database& connection) { return seed_preloaded_dictionary(connection, category, terms); });
}

// Whether the category's terms were ever written into this database (the seeding marks it).
std::expected<bool, std::string> seeded_before(const DatabaseSlot& db, std::string_view category) {
  return locked_step<bool>(db, fmt::format("Failed to count {} dictionary terms", category),
                           [&](database::Database& connection) -> database::Result<bool> {
                             // Only the marker's presence counts, not its value. A failed read
                             // travels as an error, so it can't be mistaken for a category that
                             // was never seeded.
                             auto marker = database::get_meta_value(connection, id_migration_marker(category));
                             if (!marker) return std::unexpected(marker.error());
                             return marker->has_value();
                           });
}

// Called when the category has neither rows nor tombstones. seeded_before must run ahead of
// seed_terms: the seeding writes the marker, so asking afterwards would make a new database look
// like one that had lost its terms.
std::expected<std::optional<std::string>, std::string> recover_edition_dictionary(const DatabaseSlot& db,
                                                                                  const std::string& category,
                                                                                  std::string_view label) {
  auto terms = load_preloaded_dictionary(category);
  if (!terms) return std::unexpected(std::move(terms.error()));
  auto seeded = seeded_before(db, category);
  if (!seeded) return std::unexpected(std::move(seeded.error()));
  auto upserted = seed_terms(db, category, *terms);
  if (!upserted) return std::unexpected(std::move(upserted.error()));
  // Counts the table again rather than relying on the seeding's own number, so the zero checks
  // below judge what is really stored.
  auto final_count = count_terms(db, fmt::format("Failed to verify {} dictionary count", category), category);
  if (!final_count) return std::unexpected(std::move(final_count.error()));

  // Both outcomes answer the category and share the zero-terms error; they differ in what is
  // logged. A first seeding is plain information, a refill of a category seeded earlier is logged
  // as an error.
  if (!*seeded) {
    // A new database: the edition's terms arrive now for the first time, nothing went missing.
    if (*final_count == 0) {
      return std::unexpected(fmt::format("Embedded {} dictionary recovery completed with zero terms", category));
    }
    kLog.info("{}: {} dictionary seeded from embedded terms for the first time (final={}, expected={})", label,
              category, *final_count, terms->size());
    return category;
  }
  // existing=0 is written as fixed text because the caller comes here only after counting zero
  // rows. The line stands before the zero check so that a failed recovery leaves its counts in the
  // log too.
  kLog.warn("Runtime dictionary recovery for {}: existing=0, loaded_embedded={}, final={}, expected={}", category,
            *upserted, *final_count, terms->size());
  if (*final_count == 0) {
    return std::unexpected(fmt::format("Embedded {} dictionary recovery completed with zero terms", category));
  }
  kLog.error(
      "{}: {} dictionary was missing at runtime and recovered from embedded terms (existing=0, final={}, "
      "expected=Some({}))",
      label, category, *final_count, terms->size());
  return category;
}

}  // namespace

std::optional<std::string> edition_category(std::optional<std::string_view> edition, std::string_view application_id) {
  // An edition that matches nothing is no error: the search goes on with the application id. An
  // unmatched edition beside "com.ferrowhistle.finance" therefore gives "finance".
  if (edition) {
    for (std::string_view category : edition::kDictionaryEditions) {
      if (*edition == category) return std::string(category);
    }
  }
  for (const ApplicationCategory& entry : kApplicationCategories) {
    if (application_id == entry.application_id) return std::string(entry.category);
  }
  return std::nullopt;
}

std::expected<std::optional<std::string>, std::string> ensure_edition_dictionary(
    const DatabaseSlot& db, std::optional<std::string_view> edition, std::string_view label,
    std::string_view application_id) {
  std::optional<std::string> category = edition_category(edition, application_id);
  // No category is a success holding none, reached before any lock is taken.
  if (!category) return std::nullopt;

  // The lock is taken per count so that other commands may run in between.
  auto terms = count_terms(db, fmt::format("Failed to count {} dictionary terms", *category), *category);
  if (!terms) return std::unexpected(std::move(terms.error()));
  auto tombstones = locked_step<std::int64_t>(
      db, fmt::format("Failed to count deleted {} terms", *category),
      [&](database::Database& connection) { return count_dictionary_tombstones(connection, *category); });
  if (!tombstones) return std::unexpected(std::move(tombstones.error()));

  // One row or one tombstone is enough. With 0 rows and 12 tombstones the category is left empty
  // as the user wanted; with 1 row and 0 tombstones it also passes, because this check looks for
  // an empty category and not for a complete one.
  if (*terms != 0 || *tombstones != 0) {
    kLog.info("{}: verified {} dictionary with {} terms", label, *category, *terms);
    return category;
  }
  return recover_edition_dictionary(db, *category, label);
}

std::expected<std::int64_t, std::string> ensure_preloaded_dictionary(const DatabaseSlot& db_slot,
                                                                     const EngineSlot& engine_slot,
                                                                     std::string_view category) {
  auto terms = load_preloaded_dictionary(category);
  if (!terms) return std::unexpected(std::move(terms.error()));
  const std::size_t expected = terms->size();

  // The earlier count serves only the log line below, yet a failure here ends the call before
  // anything is seeded.
  auto existing = count_terms(db_slot, fmt::format("Failed to count {} dictionary terms", category), category);
  if (!existing) return std::unexpected(std::move(existing.error()));
  auto upserted = seed_terms(db_slot, category, *terms);
  if (!upserted) return std::unexpected(std::move(upserted.error()));

  struct Counts {
    std::int64_t final_count = 0;
    std::int64_t deleted = 0;
  };
  // The recount and the tombstones under one lock.
  auto counts = [&]() -> std::expected<Counts, std::string> {
    // The guard ends with this lambda, which is called on the spot. The lock is thus free again
    // before rebuild_recognition_context_after is handed the same slot.
    auto connection = db_slot->lock();
    if (!*connection) return std::unexpected(std::string(database::kNotInitialized));
    auto final_count = count_dictionary_terms(**connection, category);
    if (!final_count) {
      return std::unexpected(
          fmt::format("Failed to verify {} dictionary count: {}", category, final_count.error().display()));
    }
    auto deleted = count_dictionary_tombstones(**connection, category);
    if (!deleted) {
      return std::unexpected(fmt::format("Failed to count deleted {} terms: {}", category, deleted.error().display()));
    }
    return Counts{*final_count, *deleted};
  }();
  if (!counts) return std::unexpected(std::move(counts.error()));

  kLog.info("Embedded {} dictionary ensured: existing={}, upserted={}, final={}, expected={}", category, *existing,
            *upserted, counts->final_count, expected);
  // Zero rows alone are acceptable when tombstones explain them; zero of both means the seeding
  // stored nothing.
  if (counts->final_count == 0 && counts->deleted == 0) {
    return std::unexpected(fmt::format("Embedded {} dictionary preload completed with zero terms", category));
  }
  // Deleted terms count towards the expected number. With 500 expected, 480 rows and 20 tombstones
  // make 500 and stay quiet, while 480 and 15 make 495 and warn. The warning doesn't fail the
  // call.
  if (static_cast<std::size_t>(counts->final_count + counts->deleted) < expected) {
    kLog.warn("Embedded {} dictionary is still incomplete after preload: final={} expected={}", category,
              counts->final_count, expected);
  }
  // Runs on every call that gets this far, even after the warning above, and its outcome doesn't
  // change the returned count.
  rebuild_recognition_context_after(db_slot, engine_slot, "Preloaded dictionary");
  return counts->final_count;
}

}  // namespace ferrowhistle::dictionary
