#!/usr/bin/env bash
# Fails when an include runs up the layers: util <- core <- platform <- services <- commands <- app <- shell.
# Usage: check_layers.sh <src folder>
set -u
src=${1:?source folder}
status=0

# layer folder, then the folders it may not include
rules=(
  "util:core platform services commands app shell"
  "core:platform services commands app shell"
  "platform:services commands app shell"
  "services:commands app shell"
  "commands:app shell"
  "app:shell"
)

for rule in "${rules[@]}"; do
  layer=${rule%%:*}
  [ -d "$src/$layer" ] || continue
  for above in ${rule#*:}; do
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$above/" "$src/$layer" \
             --include='*.h' --include='*.cpp' --include='*.hpp' 2>/dev/null)
    if [ -n "$hits" ]; then
      echo "$layer must not include $above/:"
      echo "$hits" | sed "s#^$src/#  #"
      status=1
    fi
  done
done

[ $status -eq 0 ] && echo "layers point one way"
exit $status
