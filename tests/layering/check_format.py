#!/usr/bin/env python3
"""Fails when a C++ file of the repository is not laid out as .clang-format says.

Every file is checked, so that the layout never drifts file by file; `make format` mends them.

Usage: check_format.py <repository root> [clang-format]
"""
import concurrent.futures
import os
import subprocess
import sys


def cpp_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", "*.cpp", "*.h"],
                            capture_output=True, check=False)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name]
    # A copy without its history: every C++ file under the folders that hold them.
    found = []
    for folder in ("src", "tests", "bench"):
        for parent, _, names in os.walk(os.path.join(root, folder)):
            found += [os.path.relpath(os.path.join(parent, n), root) for n in names if n.endswith((".cpp", ".h"))]
    return sorted(found)


def unformatted(root, tool, names):
    checked = subprocess.run([tool, "--dry-run", "--Werror", "--ferror-limit=1", *names], cwd=root,
                             capture_output=True, text=True, check=False)
    if checked.returncode == 0:
        return []
    return sorted({line.split(":", 1)[0] for line in checked.stderr.splitlines() if ": error:" in line})


def main():
    root = sys.argv[1]
    tool = sys.argv[2] if len(sys.argv) > 2 else "clang-format"
    names = cpp_files(root)
    chunks = [names[i:i + 100] for i in range(0, len(names), 100)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        bad = sorted(name for found in pool.map(lambda chunk: unformatted(root, tool, chunk), chunks) for name in found)
    for name in bad:
        print(f"{name}: not laid out as .clang-format says (run `make format`)")
    print(f"{len(names)} files checked, {len(bad)} to format")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
