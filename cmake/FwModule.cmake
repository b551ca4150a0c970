# fw_add_module(NAME SOURCES ... [DEPS ...]): one static library per area of the core, named fw_NAME.
# Headers are included from src/ ("services/database/database.h").
function(fw_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(fw_${name} STATIC ${ARG_SOURCES})
  target_include_directories(fw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(fw_${name} PUBLIC FW_EDITION="${FW_EDITION}")
  target_link_libraries(fw_${name} PUBLIC ${ARG_DEPS})
  fw_use_precompiled_headers(fw_${name})
endfunction()

# fw_add_test(NAME SOURCES ... [DEPS ...] [LABELS ...] [ENVIRONMENT ...] [COST N]
#             [CASE_COSTS Suite.Case N ...] [WHOLE]): one GoogleTest executable, registered with
# CTest. COST (seconds, roughly) makes CTest start its tests early, so that long ones do not run
# alone at the end of a parallel run; CASE_COSTS gives that to single long cases of a program whose
# other cases are short. A fresh clone has no timings of its own, so these are all CTest orders by.
# WHOLE registers the program as one test instead of one per case, for cases that share what takes
# long to start.
function(fw_add_test name)
  cmake_parse_arguments(ARG "WHOLE" "COST" "SOURCES;DEPS;LABELS;ENVIRONMENT;CASE_COSTS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE
    FW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" FW_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set(properties)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  if(ARG_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    if(properties)
      set_tests_properties(${name} PROPERTIES ${properties})
    endif()
  elseif(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
  if(ARG_CASE_COSTS)
    # Read by CTest after the cases found in the program, which the line above registers first.
    set(costs_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_case_costs.cmake)
    set(lines)
    while(ARG_CASE_COSTS)
      list(POP_FRONT ARG_CASE_COSTS case cost)
      string(APPEND lines "set_tests_properties([==[${case}]==] PROPERTIES COST ${cost})\n")
    endwhile()
    file(WRITE ${costs_file} "${lines}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${costs_file})
  endif()
endfunction()

# fw_add_bench(NAME SOURCES ... [DEPS ...]): one Google Benchmark executable, built by `make bench`
# (the target fw_benchmarks) and not by the default build.
function(fw_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  add_dependencies(fw_benchmarks ${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE FW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
function(fw_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
