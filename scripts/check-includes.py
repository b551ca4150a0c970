#!/usr/bin/env python3
"""Compiles C++ files one at a time, as no batched build does, so that a file or header that
forgets an include fails here rather than on someone else's machine.

Usage: scripts/check-includes.py BUILD_DIR SINCE JOBS
  SINCE  a commit: the files changed since it, the working tree's edits and new files included;
         "all": every tracked file.
BUILD_DIR is a configured `includes` preset (one file per unit, no precompiled headers). Files are
only parsed (-fsyntax-only); ninja first makes the generated headers the tree includes, and only
those: each is a target of its own that waits for no library.
"""
import json
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

CHECKED_FOLDERS = ("src/", "tests/", "bench/")
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)


def git_lines(root, *args):
    out = subprocess.run(["git", *args], cwd=root, check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def files_to_check(root, since):
    if since == "all":
        names = git_lines(root, "ls-files")
    else:
        names = git_lines(root, "diff", "--name-only", "--diff-filter=d", since)
        names += git_lines(root, "ls-files", "--others", "--exclude-standard")
    wanted = sorted({n for n in names if n.startswith(CHECKED_FOLDERS) and n.endswith((".cpp", ".h"))})
    return [root / n for n in wanted if (root / n).is_file()]


def header_parsed_first(source, root):
    """The project header `source` includes before anything else, which its parse therefore
    checks on its own too; None when something comes before it."""
    text = source.read_text(errors="replace")
    found = INCLUDE.search(text)
    if not found or COMMENTS.sub("", text[: found.start()]).strip():
        return None
    for base in (source.parent, root / "src", root / "tests", root / "bench"):
        if (base / found.group(1)).is_file():
            return (base / found.group(1)).resolve()
    return None


def generated_headers(build, root):
    """The headers a build step generates (the protocol headers, the page event list) that a file
    of the tree includes, as ninja names them. The whole tree's includes count, not only the checked
    files': a checked file may reach one through a header of its own."""
    listed = subprocess.run(["ninja", "-C", str(build), "-t", "targets", "all"], check=True, capture_output=True, text=True)
    made = {}
    for line in listed.stdout.splitlines():
        output, _, rule = line.rpartition(": ")
        if rule == "CUSTOM_COMMAND" and output.endswith((".h", ".hpp")) and not Path(output).is_absolute():
            made[Path(output).name] = output
    included = set()
    for name in git_lines(root, "ls-files", *CHECKED_FOLDERS):
        if name.endswith((".cpp", ".h")) and (root / name).is_file():
            included.update(Path(spelling).name for spelling in INCLUDE.findall((root / name).read_text(errors="replace")))
    return sorted(made[name] for name in included if name in made)


class Unit:
    """One entry of compile_commands.json: the flags a source is compiled with, and its target."""

    def __init__(self, entry):
        self.directory = entry["directory"]
        self.source = entry["file"]
        self.file = Path(self.source).resolve()
        self.args = shlex.split(entry["command"])
        output = self.args[self.args.index("-o") + 1] if "-o" in self.args else ""
        found = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        self.target = found.group(1) if found else None
        self._text = None

    def text(self):
        if self._text is None:
            self._text = self.file.read_text(errors="replace")
        return self._text

    def parse_command(self, path):
        """The compile command, parsing `path` as C++ instead of compiling this unit's source."""
        out, skip = [], False
        for arg in self.args:
            if skip:
                skip = False
            elif arg in DROPPED_WITH_VALUE:
                skip = True
            elif arg not in DROPPED and arg != self.source:
                out.append(arg)
        return out + ["-fsyntax-only", "-x", "c++", str(path)]


def units_for_header(header, units, units_by_folder, root):
    """Units whose flags may know the include paths the header's own includes need: those whose
    source includes it, then those compiled from its folder or the closest folder above it."""
    spellings = {header.name}
    for base in (root / "src", root / "tests", root / "bench"):
        if header.is_relative_to(base):
            spellings.add(header.relative_to(base).as_posix())
    candidates = [u for u in units if any(f'#include "{spelling}"' in u.text() for spelling in spellings)]
    for folder in [header.parent, *header.parent.parents]:
        if folder in units_by_folder:
            candidates += units_by_folder[folder]
            break
        if folder == root:
            break
    # One unit a target is enough: its flags are the target's.
    seen, chosen = set(), []
    for unit in candidates:
        if unit.target not in seen:
            seen.add(unit.target)
            chosen.append(unit)
    return chosen[:3]


def main():
    build = Path(sys.argv[1]).resolve()
    since = sys.argv[2]
    jobs = int(sys.argv[3])
    root = Path(__file__).resolve().parent.parent

    units = [Unit(e) for e in json.loads((build / "compile_commands.json").read_text())]
    # Sources the build generates (moc's) may not exist yet and are not ours to check.
    units = [u for u in units if u.file.suffix == ".cpp" and u.target and not u.file.is_relative_to(build)]
    unit_by_file = {u.file: u for u in units}
    units_by_folder = {}
    for unit in units:
        units_by_folder.setdefault(unit.file.parent, []).append(unit)

    files = files_to_check(root, since)
    # A header a checked source includes first is checked by that source's parse.
    parsed_first = {header_parsed_first(p, root) for p in files if p.suffix == ".cpp" and p in unit_by_file}
    checks, unchecked, first = [], [], 0
    for path in files:
        if path.suffix == ".h" and path in parsed_first:
            first += 1
            continue
        if path.suffix == ".cpp":
            found = [unit_by_file[path]] if path in unit_by_file else []
            parsed = path
        else:
            found = units_for_header(path, units, units_by_folder, root)
            parsed = build / "header-units" / (path.relative_to(root).as_posix() + ".cpp")
            parsed.parent.mkdir(parents=True, exist_ok=True)
            parsed.write_text(f'#include "{path}"\n')
        if found:
            checks.append((path, found, parsed))
        else:
            unchecked.append(path)
    print(f"check-includes: {len(checks) + first} files changed since {since}; {len(checks)} parsed, and "
          f"{first} header(s) through the source that includes them first", flush=True)

    headers = generated_headers(build, root)
    if checks and headers:
        made = subprocess.run(["ninja", "-C", str(build), "-j", str(jobs), *headers], capture_output=True, text=True)
        if made.returncode != 0:
            sys.stdout.write(made.stdout[-20000:])
            print("check-includes: the build's generated headers could not be made")
            return 1

    # A header passes with the flags of any target that uses it.
    def check(item):
        path, found, parsed = item
        first = None
        for unit in found:
            result = subprocess.run(unit.parse_command(parsed), cwd=unit.directory, capture_output=True, text=True)
            if result.returncode == 0:
                return path, result
            first = first or result
        return path, first

    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for done, (path, result) in enumerate(pool.map(check, checks), start=1):
            if done % 100 == 0:
                print(f"check-includes: {done} of {len(checks)} parsed", flush=True)
            if result.returncode != 0:
                failed.append(path)
                print(f"FAILED: {path.relative_to(root)} on its own")
                sys.stdout.write(result.stderr[-4000:])

    for path in unchecked:
        print(f"check-includes: {path.relative_to(root)} is not compiled in this configuration; not checked")
    if failed:
        names = ", ".join(str(p.relative_to(root)) for p in failed)
        print(f"check-includes: {len(failed)} file(s) do not compile on their own: {names}")
        return 1
    print("check-includes: every checked file compiles on its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
