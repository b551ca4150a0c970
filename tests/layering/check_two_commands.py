#!/usr/bin/env python3
"""The README's two commands are what a new user types, and what CI proves: `make run` and
`make test` do the set-up, build with the preset the Makefile picks and run what the README says;
CI's preset differs from a user's only in optimisation, debug information and warnings as errors,
so a file that builds in CI builds on the user's machine.

Usage: check_two_commands.py SOURCE_DIR
"""
import json
import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]

# What CI may set differently from a user's build.
CI_ONLY = {"FW_WERROR", "CMAKE_BUILD_TYPE", "CMAKE_CXX_FLAGS_RELEASE", "CMAKE_C_FLAGS_RELEASE"}


def make_dry_run(target, ci):
    env = {k: v for k, v in os.environ.items() if k not in ("CI", "PRESET", "MAKEFLAGS", "MFLAGS")}
    if ci:
        env["CI"] = "true"
    out = subprocess.run(["make", "-n", "-s", "--no-print-directory", target], cwd=ROOT, env=env,
                         check=True, capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def preset(name):
    presets = {p["name"]: p for p in json.loads((ROOT / "CMakePresets.json").read_text())["configurePresets"]}
    chosen = presets[name]
    merged = {}
    chain = [chosen]
    while "inherits" in chain[-1]:
        chain.append(presets[chain[-1]["inherits"]])
    for p in reversed(chain):
        merged.update({k: v for k, v in p.items() if k not in ("cacheVariables", "name", "displayName", "inherits")})
        merged.setdefault("cacheVariables", {}).update(p.get("cacheVariables", {}))
    return merged


class TwoCommands(unittest.TestCase):
    def test_readme_opens_with_the_two_commands(self):
        readme = (ROOT / "README.md").read_text()
        block = re.search(r"```sh\n(.*?)```", readme, re.S)
        self.assertIsNotNone(block, "the README has no sh block")
        commands = [line.split("#")[0].strip() for line in block.group(1).splitlines() if line.strip()]
        self.assertEqual(commands, ["make run", "make test"])
        self.assertLess(readme.index("```sh"), readme.index("\n## ", readme.index("\n## ") + 1),
                        "the two commands are not in the README's first section")

    def test_ci_runs_make_test_with_ci_set_and_then_the_include_check(self):
        script = (ROOT / ".ci" / "run").read_text()
        self.assertIn("export CI=true", script)
        made = [re.match(r"make [^|]*", l.strip()).group().strip() for l in script.splitlines() if l.strip().startswith("make ")]
        self.assertEqual(made, ["make test", "make check-includes SINCE=HEAD^1"])

    def test_make_run_sets_up_builds_and_runs_the_script(self):
        steps = make_dry_run("run", ci=False)
        joined = "\n".join(steps)
        self.assertIn("bash scripts/setup.sh", joined)
        self.assertIn("cmake --preset default", joined)
        self.assertRegex(joined, r"cmake --build build ")
        self.assertRegex(steps[-1], r"^bash scripts/run\.sh build$")

    def test_make_test_builds_and_tests_with_the_chosen_preset(self):
        for ci, name in ((False, "default"), (True, "ci")):
            with self.subTest(ci=ci):
                joined = "\n".join(make_dry_run("test", ci=ci))
                self.assertIn("bash scripts/setup.sh", joined)
                self.assertIn(f"cmake --preset {name}", joined)
                self.assertRegex(joined, rf"bash scripts/ci-time\.sh build {name} \d+")

    def test_ci_builds_what_a_user_builds(self):
        user, ci = preset("default"), preset("ci")
        self.assertEqual(user.get("binaryDir"), ci.get("binaryDir"))
        self.assertEqual(user.get("generator"), ci.get("generator"))
        variables = set(user["cacheVariables"]) | set(ci["cacheVariables"])
        differing = {v for v in variables if user["cacheVariables"].get(v) != ci["cacheVariables"].get(v)}
        self.assertLessEqual(differing, CI_ONLY, "CI builds something a user does not")
        self.assertEqual(user["cacheVariables"].get("FW_UNITY_BUILD"), "ON")


if __name__ == "__main__":
    unittest.main(verbosity=2)
