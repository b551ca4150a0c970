#!/usr/bin/env python3
"""Project headers each command family pulls in, counted the way the compiler sees them.

Runs `c++ -MM` on every src/commands/*.cpp with the flags its target really compiles with, taken
from build/compile_commands.json (configure with `cmake --preset ci`, and build once so generated
headers exist), and counts the dependencies under src/ other than the file itself.
Usage: scripts/family-headers.py [build-dir]    (one line per file, most headers first)
"""
import json
import pathlib
import re
import shlex
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else root / "build"
src = root / "src"

# Map each source to its compile entry; unity sources stand for the files they include.
entry_of = {}
for entry in json.loads((build / "compile_commands.json").read_text()):
    unit = pathlib.Path(entry["file"])
    entry_of[unit.resolve()] = entry
    if "/Unity/" in str(unit):
        for included in re.findall(r'^#include "(.+\.cpp)"', unit.read_text(), re.M):
            entry_of[pathlib.Path(included).resolve()] = entry


def flags_of(entry):
    args = shlex.split(entry["command"])
    kept, skip = [args[0]], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-c"):
            skip = True
        else:
            kept.append(a)
    return kept


counts = {}
for cpp in sorted((src / "commands").glob("*.cpp")):
    entry = entry_of.get(cpp.resolve())
    if entry is None:
        print(f"no compile entry for {cpp.name}", file=sys.stderr)
        continue
    run = subprocess.run([*flags_of(entry), "-MM", str(cpp)], cwd=entry["directory"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(f"{cpp.name}: {run.stderr.strip()}", file=sys.stderr)
        continue
    out = run.stdout
    deps = {pathlib.Path(d).resolve() for d in out.replace("\\\n", " ").split()[1:]}
    counts[cpp.name] = sum(1 for d in deps if d.is_relative_to(src) and d != cpp.resolve())
for name, n in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])):
    print(f"{n:4d}  {name}")
