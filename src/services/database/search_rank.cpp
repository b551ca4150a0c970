#include "services/database/search_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

namespace ferrowhistle::database {
namespace {

// bm25()'s constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// Per query: what bm25() works out once (average row length and each phrase's idf), and the k best
// scores so far, worst on top.
struct QueryData {
  double average_length = 0.0;
  std::vector<double> idf;
  std::vector<int> phrase_tokens;
  std::vector<double> frequency;
  std::int64_t keep = 0;
  std::priority_queue<double, std::vector<double>, std::greater<>> best;
};

int count_hit(const Fts5ExtensionApi*, Fts5Context*, void* hits) {
  ++*static_cast<std::int64_t*>(hits);
  return SQLITE_OK;
}

int start_query(const Fts5ExtensionApi* api, Fts5Context* fts, std::int64_t keep, QueryData** out) {
  auto data = std::make_unique<QueryData>();
  data->keep = keep;
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  if (int rc = api->xRowCount(fts, &rows); rc != SQLITE_OK) return rc;
  if (int rc = api->xColumnTotalSize(fts, -1, &tokens); rc != SQLITE_OK) return rc;
  data->average_length = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(fts);
  data->idf.resize(phrases);
  data->phrase_tokens.resize(phrases);
  data->frequency.resize(phrases);
  for (int i = 0; i < phrases; ++i) {
    data->phrase_tokens[i] = api->xPhraseSize(fts, i);
    std::int64_t hits = 0;
    if (int rc = api->xQueryPhrase(fts, i, &hits, count_hit); rc != SQLITE_OK) return rc;
    // bm25()'s idf, floored just above zero for a phrase found in more than half of the rows.
    double idf =
        std::log((static_cast<double>(rows) - static_cast<double>(hits) + 0.5) / (static_cast<double>(hits) + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    data->idf[i] = idf;
  }
  *out = data.get();
  return api->xSetAuxdata(fts, data.release(), [](void* p) { delete static_cast<QueryData*>(p); });
}

// bm25()'s sum, term by term in the same order, so that equal inputs give the identical double.
double score(const QueryData& data, double length) {
  double sum = 0.0;
  for (std::size_t i = 0; i < data.idf.size(); ++i) {
    const double f = data.frequency[i];
    sum += data.idf[i] * ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * length / data.average_length)));
  }
  return sum;
}

void bm25_top(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
              sqlite3_value** arguments) {
  auto* data = static_cast<QueryData*>(api->xGetAuxdata(fts, 0));
  if (data == nullptr) {
    const std::int64_t keep = count > 0 ? sqlite3_value_int64(arguments[0]) : 0;
    if (int rc = start_query(api, fts, keep, &data); rc != SQLITE_OK) {
      sqlite3_result_error_code(context, rc);
      return;
    }
  }
  std::fill(data->frequency.begin(), data->frequency.end(), 0.0);
  // The row has at least as many tokens as it takes to reach the end of its last match. Each
  // phrase's own instances are walked in place, which spares FTS5 building the row's list of all
  // instances.
  int reach = 0;
  for (std::size_t phrase = 0; phrase < data->frequency.size(); ++phrase) {
    Fts5PhraseIter iter;
    int column = 0;
    int offset = 0;
    if (int rc = api->xPhraseFirst(fts, static_cast<int>(phrase), &iter, &column, &offset); rc != SQLITE_OK) {
      sqlite3_result_error_code(context, rc);
      return;
    }
    for (; column >= 0; api->xPhraseNext(fts, &iter, &column, &offset)) {
      data->frequency[phrase] += 1.0;
      reach = std::max(reach, offset + data->phrase_tokens[phrase]);
    }
  }

  const bool full = data->keep > 0 && static_cast<std::int64_t>(data->best.size()) >= data->keep;
  if (full) {
    // A shorter row only scores higher, and rounding keeps that order.
    if (score(*data, static_cast<double>(reach)) < data->best.top()) {
      sqlite3_result_double(context, kOutsideTopScore);
      return;
    }
  }
  int tokens = 0;
  if (int rc = api->xColumnSize(fts, -1, &tokens); rc != SQLITE_OK) {
    sqlite3_result_error_code(context, rc);
    return;
  }
  const double value = score(*data, static_cast<double>(tokens));
  if (data->keep > 0) {
    if (!full) {
      data->best.push(value);
    } else if (value > data->best.top()) {
      data->best.pop();
      data->best.push(value);
    }
  }
  sqlite3_result_double(context, -1.0 * value);
}

}  // namespace

Status register_search_rank(Database& db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(db.last_failure(DatabaseErrorKind::Connection));
  }
  sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  if (api == nullptr || api->iVersion < 2) {
    return std::unexpected(DatabaseError::connection("the full-text module offers no ranking functions"));
  }
  if (api->xCreateFunction(api, "fw_bm25_top", nullptr, bm25_top, nullptr) != SQLITE_OK) {
    return std::unexpected(db.last_failure(DatabaseErrorKind::Connection));
  }
  return {};
}

}  // namespace ferrowhistle::database
