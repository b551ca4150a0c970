#pragma once
// Ends a connection's statement early once someone else needs the connection.
#include <functional>

#include "services/database/database.h"

namespace ferrowhistle::database {

// While alive, a statement running on the connection ends with SQLITE_INTERRUPT as soon as `stop`
// answers true, asked every few dozen steps of SQLite's machine. SQLite then rolls back the
// transaction the statement wrote in: used only where that loses nothing but time.
class InterruptWhen {
 public:
  InterruptWhen(Database& db, std::function<bool()> stop);
  ~InterruptWhen();
  InterruptWhen(const InterruptWhen&) = delete;
  InterruptWhen& operator=(const InterruptWhen&) = delete;

 private:
  Database& db_;
  std::function<bool()> stop_;
};

bool is_interrupted(const DatabaseError& error);

}  // namespace ferrowhistle::database
