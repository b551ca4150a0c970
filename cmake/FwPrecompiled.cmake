# Precompiled headers shared by every library, test and benchmark. The JSON library, the logger and
# the test framework are included almost everywhere and cost more to parse than most of our files.
# GCC takes a precompiled header only when the compiler options match, so libraries (-fPIC) and
# executables (-fPIE) each get their own, and every user carries the same third-party usage
# requirements as the header's host. A header that does not match is ignored and parsed as text.
option(FW_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" ON)

set(FW_PCH_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp> <spdlog/spdlog.h>)

# What every library, test and benchmark links so that the shared headers stay valid for it.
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
  target_precompile_headers(fw_pch_library PRIVATE ${FW_PCH_HEADERS})

  if(FW_BUILD_TESTS OR FW_BUILD_BENCH)
    add_executable(fw_pch_executable ${CMAKE_CURRENT_LIST_DIR}/pch/test_anchor.cpp)
    target_link_libraries(fw_pch_executable PRIVATE fw_pch_usage)
    if(FW_BUILD_TESTS)
      target_link_libraries(fw_pch_executable PRIVATE GTest::gmock)
      target_precompile_headers(fw_pch_executable PRIVATE ${FW_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    else()
      target_precompile_headers(fw_pch_executable PRIVATE ${FW_PCH_HEADERS})
    endif()
  endif()
endif()

# fw_use_precompiled_headers(TARGET LIBRARY|EXECUTABLE)
function(fw_use_precompiled_headers target kind)
  target_link_libraries(${target} PRIVATE fw_pch_usage)
  if(NOT FW_PRECOMPILED_HEADERS)
    return()
  endif()
  if(kind STREQUAL "LIBRARY")
    target_precompile_headers(${target} REUSE_FROM fw_pch_library)
  else()
    target_precompile_headers(${target} REUSE_FROM fw_pch_executable)
  endif()
endfunction()
