#pragma once
// The program's error output (descriptor 2) taken into the log. What outside libraries print there
// (PortAudio, GLib, the web view's processes) arrives through a pipe that a thread of its own reads,
// a line a record at a bounded rate (error_output_lines.h): a library that prints in a loop floods
// neither the log, nor the disk, nor the error output. The log's records and the program's own
// sentences for the user go to the error output as it was, straight.
#include <string_view>

namespace ferrowhistle::log {

// Takes the error output, once per process, and answers the descriptor of the error output as it
// was. Where it cannot be taken it stays as it was (the answer is then 2). What is still in the
// pipe when the program exits is logged first, and the error output is put back.
int capture_error_output();
// The error output as it was before it was taken. Safe in a signal handler.
int original_error_output();
// Writes `line` and a line feed there: a sentence for whoever started the program.
void say_on_error_output(std::string_view line);

}  // namespace ferrowhistle::log
