#!/usr/bin/env python3
"""Compiles C++ files one at a time, as no batched build does, so that a file or header that
forgets an include fails here rather than on someone else's machine.

Usage: scripts/check-includes.py BUILD_DIR SINCE JOBS
  SINCE  a commit: the files changed since it, the working tree's edits and new files included;
         "all": every tracked file.
BUILD_DIR is a configured `includes` preset (one file per unit, no precompiled headers).
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

SOURCE_SUFFIXES = (".cpp",)
HEADER_SUFFIXES = (".h",)
CHECKED_FOLDERS = ("src/", "tests/", "bench/")


def git_lines(root, *args):
    out = subprocess.run(["git", *args], cwd=root, check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def files_to_check(root, since):
    if since == "all":
        names = git_lines(root, "ls-files")
    else:
        names = git_lines(root, "diff", "--name-only", "--diff-filter=d", since)
        names += git_lines(root, "ls-files", "--others", "--exclude-standard")
    wanted = sorted({n for n in names if n.startswith(CHECKED_FOLDERS) and n.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES)})
    return [root / n for n in wanted if (root / n).is_file()]


def nearest_unit(header, units_by_folder, root):
    """A unit compiled from the header's folder or the closest folder above it: its flags know the
    header's include paths."""
    folder = header.parent
    while folder != root.parent:
        if folder in units_by_folder:
            return units_by_folder[folder][0]
        folder = folder.parent
    return None


def header_check_command(unit, header, wrapper):
    args = shlex.split(unit["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg == unit["file"]:
            continue
        out.append(arg)
    wrapper.parent.mkdir(parents=True, exist_ok=True)
    wrapper.write_text(f'#include "{header}"\n')
    return out + ["-fsyntax-only", "-x", "c++", str(wrapper)]


def main():
    build = Path(sys.argv[1]).resolve()
    since = sys.argv[2]
    jobs = int(sys.argv[3])
    root = Path(__file__).resolve().parent.parent

    units = json.loads((build / "compile_commands.json").read_text())
    unit_by_file = {}
    units_by_folder = {}
    for unit in units:
        args = shlex.split(unit["command"])
        unit["output"] = args[args.index("-o") + 1] if "-o" in args else ""
        path = Path(unit["file"]).resolve()
        if path.suffix not in SOURCE_SUFFIXES or not unit["output"]:
            continue
        unit_by_file[path] = unit
        units_by_folder.setdefault(path.parent, []).append(unit)

    files = files_to_check(root, since)
    sources = [f for f in files if f.suffix in SOURCE_SUFFIXES]
    headers = [f for f in files if f.suffix in HEADER_SUFFIXES]
    unbuilt = [f for f in sources if f not in unit_by_file]
    sources = [f for f in sources if f in unit_by_file]
    header_units = {h: nearest_unit(h, units_by_folder, root) for h in headers}
    unplaced = [h for h, u in header_units.items() if u is None]

    print(f"check-includes: {len(sources)} sources and {len(headers)} headers changed since {since}", flush=True)
    failed = []

    # Ninja builds each source's object on its own, generated headers first.
    objects = {unit_by_file[f]["output"] for f in sources}
    objects |= {u["output"] for u in header_units.values() if u is not None}
    if objects:
        result = subprocess.run(["ninja", "-C", str(build), "-k", "0", "-j", str(jobs), *sorted(objects)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.stdout.write(result.stdout[-20000:])
            file_by_output = {u["output"]: Path(u["file"]).resolve() for u in unit_by_file.values()}
            for line in result.stdout.splitlines():
                if line.startswith("FAILED: "):
                    output = line.split()[1]
                    failed.append(file_by_output.get(output, Path(output)))
            if not failed:
                failed.append(Path("(the build's generated files)"))

    def check_header(header):
        unit = header_units[header]
        wrapper = build / "header-units" / (header.relative_to(root).as_posix() + ".cpp")
        command = header_check_command(unit, header, wrapper)
        result = subprocess.run(command, cwd=unit["directory"], capture_output=True, text=True)
        return header, result

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for header, result in pool.map(check_header, [h for h in headers if header_units[h] is not None]):
            if result.returncode != 0:
                failed.append(header)
                print(f"FAILED: {header.relative_to(root)} on its own")
                sys.stdout.write(result.stderr[-4000:])

    for f in unbuilt + unplaced:
        print(f"check-includes: {f.relative_to(root)} is not compiled in this configuration; not checked")
    if failed:
        names = ", ".join(str(f.relative_to(root)) if f.is_absolute() else str(f) for f in failed)
        print(f"check-includes: {len(failed)} file(s) do not compile on their own: {names}")
        return 1
    print("check-includes: every checked file compiles on its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
