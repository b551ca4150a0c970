# The installed layout: the program, its helpers and their resources in a folder of the program's
# own, <prefix>/${FW_PROGRAM_FOLDER}, and a link in <prefix>/bin for each one a person or the
# desktop starts by name. The folder also gets program-files.txt, the list of what is the
# program's: an update replaces the whole folder, and only one that holds nothing else.
include(GNUInstallDirs)
set(FW_PROGRAM_FOLDER "lib/ferrowhistle" CACHE STRING "The program's own folder under the install prefix")
set_property(GLOBAL PROPERTY FW_PROGRAM_FOLDER_NAMES "")

# fw_install_in_program_folder(TARGET [LINK_IN_BIN]): installs an executable or a loaded library
# into the program's folder, listed as the program's, with a relative link to it in <prefix>/bin
# when asked.
function(fw_install_in_program_folder target)
  cmake_parse_arguments(ARG "LINK_IN_BIN" "" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${FW_PROGRAM_FOLDER} LIBRARY DESTINATION ${FW_PROGRAM_FOLDER})
  set_property(GLOBAL APPEND PROPERTY FW_PROGRAM_FOLDER_NAMES "$<TARGET_FILE_NAME:${target}>")
  if(ARG_LINK_IN_BIN)
    install(CODE "
      set(fw_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
      file(MAKE_DIRECTORY \"\${fw_root}/${CMAKE_INSTALL_BINDIR}\")
      file(RELATIVE_PATH fw_target \"\${fw_root}/${CMAKE_INSTALL_BINDIR}\"
           \"\${fw_root}/${FW_PROGRAM_FOLDER}/$<TARGET_FILE_NAME:${target}>\")
      message(STATUS \"Linking: \${fw_root}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}> -> \${fw_target}\")
      file(CREATE_LINK \"\${fw_target}\" \"\${fw_root}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
           SYMBOLIC)")
  endif()
endfunction()

# Writes and installs the list, once every part of the program has been named; called last.
function(fw_install_program_files_list)
  get_property(names GLOBAL PROPERTY FW_PROGRAM_FOLDER_NAMES)
  list(APPEND names "program-files.txt")
  list(JOIN names "\n" lines)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/program-files.txt CONTENT "${lines}\n")
  install(FILES ${PROJECT_BINARY_DIR}/program-files.txt DESTINATION ${FW_PROGRAM_FOLDER})
endfunction()
