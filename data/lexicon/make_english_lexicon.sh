#!/bin/sh
# Rebuilds english_lexicon.txt from Debian's American English word list (package wamerican-huge).
# Only needed when the list is to be refreshed; the build reads the committed file.
#   usage: make_english_lexicon.sh [word-list]   (default /usr/share/dict/american-english-huge)
set -eu
src=${1:-/usr/share/dict/american-english-huge}
here=$(cd "$(dirname "$0")" && pwd)
version=$(dpkg-query -W -f '${Version}' wamerican-huge 2>/dev/null || echo unknown)
{
  echo "# English lexicon: one word per line, lowercase a-z only, 3 to 28 letters, byte-sorted, unique."
  echo "# Lines beginning with \"#\" are notes and are not words."
  echo "# Derived by make_english_lexicon.sh from Debian's wamerican-huge $version"
  echo "# (/usr/share/dict/american-english-huge, from the SCOWL word lists; see that package's"
  echo "# copyright file): the entries written in lower case, kept when they are 3 to 28 letters a-z"
  echo "# (capitalised entries, which are names, and entries with apostrophes, accents or other"
  echo "# characters dropped), then sorted and made unique."
  LC_ALL=C grep -x '[a-z]\{3,28\}' "$src" | LC_ALL=C sort -u
} >"$here/english_lexicon.txt"
