# The build step that lists the page events, on small source trees made here: the namespaces a
# declaration really stands in, and the declarations it must refuse rather than leave out.
#   cmake -DSCRIPT=<list_page_events.cmake> -DWORK_DIR=<empty folder of this test> -P list_page_events_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# A fresh tree for one case; its files are written under `${tree}/src`.
macro(new_tree case)
  set(tree "${WORK_DIR}/${case}")
  file(REMOVE_RECURSE "${tree}")
endmacro()

# Runs the listing on the tree; sets `listed` (the header, empty when refused) and `refusal`.
function(list_events)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}/src -DOUTPUT=${tree}/list.h -P ${SCRIPT}
    RESULT_VARIABLE status ERROR_VARIABLE refusal OUTPUT_QUIET)
  set(listed "")
  if(status EQUAL 0)
    file(READ "${tree}/list.h" listed)
  endif()
  set(listed "${listed}" PARENT_SCOPE)
  set(refusal "${refusal}" PARENT_SCOPE)
endfunction()

function(expect case haystack needle)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    set(failures "${failures}\n${case}: expected to find\n  ${needle}\nin\n${haystack}" PARENT_SCOPE)
  endif()
endfunction()

# Nested and closed namespaces, braces in literals and comments, a declaration over several
# lines with a payload type that holds templates, and two events of one header listed by name.
set(recording [=[
#pragma once
#include "core/page_event.h"
namespace ferrowhistle::engine {
struct TakeProgress;
}
namespace ferrowhistle {
namespace platform {
class Shell;
}  // namespace platform
inline constexpr char kOpen = '{';
inline constexpr std::string_view kFormat = "{} }} {";  // a brace { in a comment
inline constexpr pages::Event<void> kStartedEvent{"take-started"};
inline constexpr pages::Event<std::optional<std::string>>
    kAbandonedEvent{
        "a-take-abandoned", kNullableText};
}  // namespace ferrowhistle
]=])
set(updater [=[
#pragma once
namespace ferrowhistle::platform {
struct Update {
  int size = 0;
};
inline constexpr pages::Event<Update> kUpdateEvent{"update", pages::types::record("Update", kFields)};
}  // namespace ferrowhistle::platform
]=])
new_tree(listed)
file(WRITE "${tree}/src/services/takes/recording.h" "${recording}")
file(WRITE "${tree}/src/platform/updater.h" "${updater}")
file(WRITE "${tree}/src/platform/updater.cpp" "void send(Shell& shell) { shell.emit_all(kUpdateEvent, Update{}); }\n")
list_events()
set(case "listed in their namespaces")
expect("${case}" "${refusal}${listed}" [=[
inline constexpr std::array kDeclaredPageEvents{
    ::ferrowhistle::kAbandonedEvent.describe(),
    ::ferrowhistle::kStartedEvent.describe(),
    ::ferrowhistle::platform::kUpdateEvent.describe(),
};]=])
expect("${case}" "${listed}" "#include \"platform/updater.h\"\n#include \"services/takes/recording.h\"\n")

# What would leave an event out of the pages' list stops the build and says where.
set(in_a_struct [=[
namespace ferrowhistle::ui {
struct Tray {
  static inline constexpr pages::Event<void> kClickedEvent{"tray-clicked"};
};
}
]=])
set(declared [=[
namespace ferrowhistle::ui {
inline constexpr pages::Event<void> kShownEvent{"shown"};
}
]=])
new_tree(source_file)
file(WRITE "${tree}/src/services/ui/tray.cpp" "${declared}")
list_events()
expect("a source file" "${refusal}" "services/ui/tray.cpp: declare page events in a header")

new_tree(above_the_commands)
file(WRITE "${tree}/src/shell/window.h" "${declared}")
list_events()
expect("above the commands" "${refusal}" "shell/window.h: declare page events in a header")

new_tree(inside_a_class)
file(WRITE "${tree}/src/services/ui/tray.h" "${in_a_struct}")
list_events()
expect("inside a class" "${refusal}" "services/ui/tray.h: kClickedEvent is not declared at namespace scope")

new_tree(one_name_twice)
file(WRITE "${tree}/src/services/ui/a.h" "${declared}")
file(WRITE "${tree}/src/services/ui/b.h" "${declared}")
list_events()
expect("one name twice" "${refusal}" "services/ui/b.h: the event shown is declared already in services/ui/a.h")

foreach(refused source_file above_the_commands inside_a_class one_name_twice)
  if(EXISTS "${WORK_DIR}/${refused}/list.h")
    set(failures "${failures}\n${refused}: a list was written")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
