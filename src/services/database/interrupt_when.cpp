#include "services/database/interrupt_when.h"

#include <sqlite3.h>

#include <utility>

namespace ferrowhistle::database {
namespace {

// Steps of SQLite's machine between two questions: a few microseconds of work.
constexpr int kStepsBetweenQuestions = 64;

int ask(void* stop) { return (*static_cast<std::function<bool()>*>(stop))() ? 1 : 0; }

}  // namespace

InterruptWhen::InterruptWhen(Database& db, std::function<bool()> stop) : db_(db), stop_(std::move(stop)) {
  sqlite3_progress_handler(db_.handle(), kStepsBetweenQuestions, ask, &stop_);
}

InterruptWhen::~InterruptWhen() { sqlite3_progress_handler(db_.handle(), 0, nullptr, nullptr); }

bool is_interrupted(const DatabaseError& error) { return (error.sqlite_code & 0xFF) == SQLITE_INTERRUPT; }

}  // namespace ferrowhistle::database
