#pragma once
// The one SQLite connection of the process. The connection itself is filled in by the database
// service; the core's state only needs the type.

namespace ferrowhistle::database {

class Database {
 public:
  virtual ~Database() = default;
};

}  // namespace ferrowhistle::database
