#pragma once
// Fills the Library's substring index of a library that had rows before the index existed: a
// slice of rows at a time on the blocking pool, the database lock held only for one slice, so
// every command is answered meanwhile. Stops with the runtime; the next start goes on from there.
#include "services/app_state/app_state.h"

namespace ferrowhistle {
class TaskRuntime;

void fill_substring_index_in_background(DatabaseSlot db, TaskRuntime& runtime);

}  // namespace ferrowhistle
