#!/bin/sh
# Fails when the program named by $1 needs a shared library other than the C and C++ runtime (or
# the sanitizers a sanitizer build adds): the command-line client and the program's entry must start
# in milliseconds.
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')
if [ -z "$needed" ]; then
  echo "$1: no shared libraries listed (is it a dynamic program?)"
  exit 1
fi
for library in $needed; do
  case "$library" in
    libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | ld-linux-*.so.* | libasan.so.* | libubsan.so.* | libtsan.so.*) ;;
    *)
      echo "$1 needs $library"
      exit 1
      ;;
  esac
done
