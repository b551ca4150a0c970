/*
 * Builds the readable text of a storage error from its kind and detail, leaving out sqlite_code.
 */
#include "services/database/database_error.h"

namespace ferrowhistle::database {

std::string DatabaseError::display() const {
  switch (kind) {
    case DatabaseErrorKind::Connection:
      return "Database connection error: " + detail;
    case DatabaseErrorKind::Query:
      return "Query error: " + detail;
    case DatabaseErrorKind::NotFound:
      return "Record not found: " + detail;
  }
  // A value outside the enumerators gives the detail without a prefix.
  return detail;
}

}  // namespace ferrowhistle::database
