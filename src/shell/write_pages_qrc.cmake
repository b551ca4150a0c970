# Writes a Qt resource list of every file of the built pages (DIST) to QRC, under the prefix /ui.
# Run at build time: the page build decides the file names (they carry content hashes).
file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(text "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/ui\">\n")
foreach(file IN LISTS files)
  string(APPEND text "    <file alias=\"${file}\">${DIST}/${file}</file>\n")
endforeach()
string(APPEND text "  </qresource>\n</RCC>\n")
file(WRITE "${QRC}" "${text}")
