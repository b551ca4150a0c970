#pragma once
// Run-together and misheard break commands ("newline", "nu line", "next-paragraph") written as the
// spoken phrase where they read as commands, and left alone where they are words ("the newline
// character", "add a newline here").
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

std::string normalize_fused_break_commands(std::string_view text);

}  // namespace ferrowhistle::cleanup
