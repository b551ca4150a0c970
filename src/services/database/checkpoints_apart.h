#pragma once
// The checkpoints of the write-ahead log taken off the main connection while a long run of writes
// goes on there (an older library's indexes filled slice by slice). SQLite's automatic checkpoint
// runs at the end of a commit on the committing connection: it waits for the log to reach the disk,
// copies the log's pages into the file and waits for the disk again, all while a save or the
// dashboard's figures wait for that connection. Meanwhile the main connection checkpoints nothing
// and this object checkpoints from a connection of its own, in the mode that neither waits for nor
// holds up the other connections, between the writes.
#include <cstdint>
#include <memory>

#include "services/database/database.h"

namespace ferrowhistle::database {

class CheckpointsApart {
 public:
  // Takes the checkpoints over from `main`, whose lock the caller holds. None when a connection of
  // its own cannot be opened (a database in memory, say): `main` then keeps checkpointing itself.
  static std::unique_ptr<CheckpointsApart> take_over(Database& main);

  // Copies into the file what the log holds, as far as no reader still needs it; taken without
  // the main connection's lock.
  Status checkpoint();

  // Checkpoints once more, then gives `main` (its lock held) its automatic checkpoint back.
  Status hand_back(Database& main);

 private:
  CheckpointsApart(std::unique_ptr<Database> own, std::int64_t main_pages);
  std::unique_ptr<Database> own_;
  // The main connection's setting: a checkpoint once the log holds this many pages.
  std::int64_t main_pages_;
};

}  // namespace ferrowhistle::database
