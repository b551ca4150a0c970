/*
 * Checks the specialty against the fixed list, then rewrites the prompt flags and stores the
 * choice while the database lock is held. The clear runs before the set, so going from
 * "cardiology" to "dental" first takes the unedited cardiology terms out and then puts the dental
 * ones in. Rows the user modified pass through both steps untouched.
 */
#include "services/dictionary/specialty_boost.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "core/log.h"
#include "services/database/database_error.h"
#include "services/database/meta.h"
#include "services/database/transaction.h"
#include "util/text_limits.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

database::Result<std::int64_t> store_boost(database::Database& db, std::string_view specialty) {
  return database::in_transaction(db, [&]() -> database::Result<std::int64_t> {
    // COALESCE makes a null user_modified count as unedited; a bare comparison with 0 would skip
    // such rows. A row whose specialty is null fails the != test and keeps its flag.
    if (auto cleared =
            db.execute("UPDATE dictionary SET use_in_prompt = 0 "
                       "WHERE use_in_prompt = 1 AND specialty != 'general' AND COALESCE(user_modified, 0) = 0");
        !cleared) {
      return std::unexpected(cleared.error());
    }
    std::int64_t boosted = 0;
    // For "general" the answer is 0, and the general terms keep the flags they have instead of all
    // being switched on.
    if (specialty != "general") {
      auto boost =
          db.prepare("UPDATE dictionary SET use_in_prompt = 1 WHERE specialty = ?1 AND COALESCE(user_modified, 0) = 0");
      if (!boost) return std::unexpected(boost.error());
      if (auto bound = boost->bind_text(1, specialty); !bound) return std::unexpected(bound.error());
      if (auto ran = boost->run(); !ran) return std::unexpected(ran.error());
      // Read before the fw_meta write below, which is a change of its own and would replace the
      // count.
      boosted = db.changes();
    }
    if (auto stored = database::set_meta_value(db, kHealthcareSpecialtyKey, specialty); !stored) {
      return std::unexpected(stored.error());
    }
    return boosted;
  });
}

}  // namespace

std::expected<std::int64_t, std::string> boost_specialty_terms(const DatabaseSlot& db_slot,
                                                               std::string_view specialty) {
  // Any other name would switch every specialty's boost off and be stored as the choice.
  if (std::ranges::find(kKnownSpecialties, specialty) == std::end(kKnownSpecialties)) {
    return std::unexpected(
        fmt::format("Unknown specialty: {}. Choose one of the listed specialties.", text::quoted_prefix(specialty)));
  }
  std::int64_t boosted = 0;
  {
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto stored = store_boost(**db, specialty);
    if (!stored) return std::unexpected(fmt::format("Failed to boost specialty terms: {}", stored.error().display()));
    boosted = *stored;
  }
  kLog.info("Boosted {} terms for specialty '{}'", boosted, specialty);
  return boosted;
}

}  // namespace ferrowhistle::dictionary
