# Batched compilation: each target's files are compiled in batches of eight, so the shared headers
# and their templates are parsed and instantiated once per batch rather than once per file (about a
# third of the processor time). Every build a user or CI makes is batched the same way, so what CI
# compiles is what a user compiles; `make check-includes` compiles files one at a time to catch a
# file that forgets an include.
option(FW_UNITY_BUILD "Compile each target's files in batches" ON)

if(FW_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  set(CMAKE_UNITY_BUILD_UNIQUE_ID FW_UNIT_ID)
  # A batch is one translation unit, so a type from one file's anonymous namespace used in a class
  # of the next looks like a header's class using it.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# Every file names its logger kLog in an anonymous namespace; inside a batch each file gets its own.
set(FW_UNIT_BEFORE [[
#define FW_UNIT_JOIN2(a, b) a##_##b
#define FW_UNIT_JOIN(a, b) FW_UNIT_JOIN2(a, b)
#define kLog FW_UNIT_JOIN(kLog, FW_UNIT_ID)
]])
set(FW_UNIT_AFTER [[
#undef kLog
]])

# fw_unit_batches(DIR): gives every target made under DIR the per-file logger names.
function(fw_unit_batches dir)
  if(NOT FW_UNITY_BUILD)
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD_CODE_BEFORE_INCLUDE "${FW_UNIT_BEFORE}"
        UNITY_BUILD_CODE_AFTER_INCLUDE "${FW_UNIT_AFTER}")
    endif()
  endforeach()
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    fw_unit_batches("${child}")
  endforeach()
endfunction()

# fw_list_target_sources(DIR OUTPUT): writes one line per target made under DIR, "name<TAB>its
# folder<TAB>its sources" (;-separated), for tests/layering/check_file_private.py, which finds the
# file-private names two files of one batch would share.
function(fw_list_target_sources dir output)
  set(lines "")
  fw_collect_target_lines("${dir}" lines)
  file(GENERATE OUTPUT "${output}" CONTENT "${lines}")
endfunction()

function(fw_collect_target_lines dir lines_var)
  set(lines "${${lines_var}}")
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      string(APPEND lines "${target}\t$<TARGET_PROPERTY:${target},SOURCE_DIR>\t$<TARGET_PROPERTY:${target},SOURCES>\n")
    endif()
  endforeach()
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    fw_collect_target_lines("${child}" lines)
  endforeach()
  set(${lines_var} "${lines}" PARENT_SCOPE)
endfunction()
