# Precompiled headers shared by every library. The JSON library and the logger are included almost
# everywhere and cost more to parse than most of our files (about a quarter of a library file's
# compile time). GCC takes a precompiled header only when the compiler options match, so every
# user carries the same third-party usage requirements as the header's host; a header that does
# not match is ignored and parsed as text.
# Tests and benchmarks do without: their files are small, and loading the header (over 100 MB
# with the test framework) cost them more than it saved.
# GCC 12 loses the system-header status of the standard library's inlined string copies read from
# a precompiled header and reports `std::string(a) + "b"` under -Warray-bounds; in library code,
# build such strings with fmt::format or append.
option(FW_PRECOMPILED_HEADERS "Precompile the heavy third-party headers for the libraries" ON)

# What every library links so that the shared headers stay valid for it.
add_library(fw_pch_usage INTERFACE)
target_link_libraries(fw_pch_usage INTERFACE nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt Threads::Threads)
# Several pkg-config libraries add -pthread (which defines _REENTRANT); everyone has it, so that one
# header fits all.
target_compile_options(fw_pch_usage INTERFACE -pthread)
target_link_options(fw_pch_usage INTERFACE -pthread)
target_compile_definitions(fw_pch_usage INTERFACE FW_EDITION="${FW_EDITION}")

if(FW_PRECOMPILED_HEADERS)
  add_library(fw_pch_library STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/anchor.cpp)
  target_link_libraries(fw_pch_library PRIVATE fw_pch_usage)
  target_precompile_headers(fw_pch_library PRIVATE
    <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
    <optional> <set> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>
    <fmt/format.h> <nlohmann/json.hpp> <spdlog/spdlog.h>)
endif()

# fw_use_precompiled_headers(LIBRARY_TARGET)
function(fw_use_precompiled_headers target)
  target_link_libraries(${target} PRIVATE fw_pch_usage)
  if(FW_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM fw_pch_library)
  endif()
endfunction()
