# Every third-party library the program uses, found once and exposed as targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)

add_library(fw_asio INTERFACE)
target_compile_definitions(fw_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(fw_asio INTERFACE Threads::Threads)
add_library(fw::asio ALIAS fw_asio)

pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
# The libraries under PortAudio, for routing their messages into the log.
pkg_check_modules(SOUND_SYSTEM REQUIRED IMPORTED_TARGET alsa jack)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
# Unpacking the program's own update archives.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xtst xi xcb)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The session bus (desktop notifications), the accessibility bus (other programs' text fields) and
# pictures' EXIF orientation.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
# Keys typed through the compositor's virtual keyboard on wlroots desktops, with a keymap made here.
pkg_check_modules(WAYLAND_KEYS REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
pkg_get_variable(FW_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT FW_WAYLAND_SCANNER)
  message(FATAL_ERROR "wayland-scanner not found (Debian: libwayland-dev)")
endif()

# pkg-config names the system's libm by full path; next to the private prefix (which has its own
# libm) that makes CMake warn about an unsafe runtime search path. Plain -lm resolves the same way.
foreach(pkg PORTAUDIO SOXR SNDFILE FFMPEG WEBRTC_APM)
  get_target_property(fw_libs PkgConfig::${pkg} INTERFACE_LINK_LIBRARIES)
  if(fw_libs)
    list(TRANSFORM fw_libs REPLACE ".*/libm\\.so$" "m")
    set_target_properties(PkgConfig::${pkg} PROPERTIES INTERFACE_LINK_LIBRARIES "${fw_libs}")
  endif()
endforeach()

# whisper.cpp and ggml: a normal install when the system has one, else the private prefix that
# scripts/sid-prefix.sh unpacks (its binaries need unstable's loader and libc, so every binary
# that links fw::whisper gets that loader and a DT_RPATH into the prefix).
set(FW_SID_PREFIX "${CMAKE_SOURCE_DIR}/.deps/sid" CACHE PATH "Private prefix with whisper.cpp, ggml and RNNoise")
# Absolute whatever was given: a relative entry in a program's library search path is read against
# the folder the program is started from.
get_filename_component(FW_SID_PREFIX "${FW_SID_PREFIX}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
# The prefix's path, named where a binary links, is the only library search path a built program
# carries. CMake's own path for the build folder is left out: for a target that is installed it
# ends in an empty entry (room for the install to write its own), and the loader reads an empty
# entry as the folder the program was started from, where any library of the right name would run.
set(CMAKE_SKIP_BUILD_RPATH ON)
set(FW_SID_LIBDIR "${FW_SID_PREFIX}/usr/lib/x86_64-linux-gnu")
add_library(fw_whisper_deps INTERFACE)
# The loader and library search path alone, for the program's entry, which links none of the
# prefix's libraries but loads them into its own process: it must start with their loader.
add_library(fw_whisper_loader INTERFACE)
pkg_check_modules(WHISPER IMPORTED_TARGET whisper)
if(WHISPER_FOUND)
  target_link_libraries(fw_whisper_deps INTERFACE PkgConfig::WHISPER)
  # ggml's back ends in the system's own folder for them, else beside the program.
  pkg_get_variable(FW_GGML_LIBDIR ggml libdir)
  set(FW_GGML_BACKENDS "")
  if(FW_GGML_LIBDIR AND EXISTS "${FW_GGML_LIBDIR}/ggml/backends0")
    set(FW_GGML_BACKENDS "${FW_GGML_LIBDIR}/ggml/backends0")
  endif()
  target_compile_definitions(fw_whisper_deps INTERFACE FW_GGML_BACKEND_DIR="${FW_GGML_BACKENDS}")
else()
  if(NOT EXISTS "${FW_SID_LIBDIR}/libwhisper.so")
    message(FATAL_ERROR "whisper.cpp not found: run scripts/setup.sh (make deps) first")
  endif()
  target_include_directories(fw_whisper_deps SYSTEM INTERFACE "${FW_SID_PREFIX}/usr/include")
  target_link_libraries(fw_whisper_deps INTERFACE
    "${FW_SID_LIBDIR}/libwhisper.so" "${FW_SID_LIBDIR}/libggml.so" "${FW_SID_LIBDIR}/libggml-base.so")
  target_link_options(fw_whisper_loader INTERFACE
    "LINKER:--dynamic-linker=${FW_SID_PREFIX}/usr/lib64/ld-linux-x86-64.so.2"
    "LINKER:--disable-new-dtags"
    "LINKER:-rpath,${FW_SID_LIBDIR}")
  target_link_libraries(fw_whisper_deps INTERFACE fw_whisper_loader)
  target_link_options(fw_whisper_deps INTERFACE "LINKER:--allow-shlib-undefined")
  target_compile_definitions(fw_whisper_deps INTERFACE FW_GGML_BACKEND_DIR="${FW_SID_LIBDIR}/ggml/backends0")
endif()
add_library(fw::whisper_deps ALIAS fw_whisper_deps)
add_library(fw::whisper_loader ALIAS fw_whisper_loader)

# RNNoise: the prefix ships a static archive that links into any binary.
add_library(fw_rnnoise INTERFACE)
pkg_check_modules(RNNOISE IMPORTED_TARGET rnnoise)
if(RNNOISE_FOUND)
  target_link_libraries(fw_rnnoise INTERFACE PkgConfig::RNNOISE)
else()
  add_library(fw_rnnoise_static STATIC IMPORTED)
  set_target_properties(fw_rnnoise_static PROPERTIES IMPORTED_LOCATION "${FW_SID_LIBDIR}/librnnoise.a")
  target_link_libraries(fw_rnnoise INTERFACE fw_rnnoise_static m)
  # Only rnnoise.h from the prefix: its other headers belong to the prefix's own libraries.
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/rnnoise-include")
  file(COPY "${FW_SID_PREFIX}/usr/include/rnnoise.h" DESTINATION "${CMAKE_BINARY_DIR}/rnnoise-include")
  target_include_directories(fw_rnnoise SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/rnnoise-include")
endif()
add_library(fw::rnnoise ALIAS fw_rnnoise)

if(FW_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # A real GTK 3 entry, which has no Undo, for the "scratch that" tests.
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
endif()
if(FW_BUILD_TESTS OR FW_BUILD_BENCH)
  # Tests and benchmarks write the zip archives and workbooks they read.
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
endif()
if(FW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(FW_BUILD_SHELL)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets WebEngineWidgets WebChannel QuickWidgets)
endif()
