#pragma once
// Fills the Library's indexes of text anywhere (and its table of unreadable rows) in a
// library that had rows before they existed: a slice of rows at a time on the blocking pool, each
// slice sized to hold the database lock a few tens of milliseconds and taken only while no command
// holds it, so every command is answered meanwhile. Stops with the runtime; the next start goes on
// from there.
#include "services/app_state/app_state.h"

namespace ferrowhistle {
class TaskRuntime;

void fill_substring_index_in_background(DatabaseSlot db, TaskRuntime& runtime);

}  // namespace ferrowhistle
