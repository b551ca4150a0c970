"""The layering checker on small trees: each planted reach up is reported, and a clean tree passes."""
import os
import tempfile
import textwrap
import unittest

import check_layers

RANKS = {"database": 0, "dictionary": 1, "tray": 1}

CLEAN = {
    "src/util/text.h": "#pragma once\n",
    "src/core/log.h": '#include "util/text.h"\n',
    "src/services/database/database.h": "namespace fw::database {\nclass Database {};\n}\n",
    "src/services/dictionary/terms.h": '#include "services/database/database.h"\n#include "../database/database.h"\n',
    "src/services/tray/menu.h": "namespace fw::tray {\nclass Menu {};\n}\n",
    "src/commands/dictionary.cpp": "#include <services/dictionary/terms.h>\n",
    "src/services/database/CMakeLists.txt": "fw_add_module(database SOURCES database.cpp DEPS fw_core fmt::fmt)\n",
    "src/services/dictionary/CMakeLists.txt": "fw_add_module(dictionary SOURCES terms.cpp DEPS fw_database)\n",
    "src/services/tray/CMakeLists.txt": "fw_add_module(tray SOURCES menu.cpp DEPS fw_database)\n",
    "src/core/CMakeLists.txt": "fw_add_module(core SOURCES log.cpp DEPS fw_util)\n",
    "src/util/CMakeLists.txt": "fw_add_module(util SOURCES text.cpp)\n",
    "src/commands/CMakeLists.txt": "fw_add_module(commands SOURCES dictionary.cpp DEPS fw_dictionary fw_core)\n",
    "tests/support/CMakeLists.txt": "add_library(fw_platform_memory STATIC a.cpp)\n"
                                    "add_library(fw::platform_memory ALIAS fw_platform_memory)\n",
}


def problems_with(planted):
    with tempfile.TemporaryDirectory() as root:
        for path, text in [*CLEAN.items(), *planted.items()]:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "a", encoding="utf-8") as file:  # a planted line joins a clean file
                file.write(textwrap.dedent(text))
        return check_layers.check(root, RANKS)


class CheckLayersTest(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        self.assertEqual(problems_with({}), [])

    def test_every_include_spelling_that_runs_up_is_reported(self):
        cases = {
            "quoted": ("src/core/log.cpp", '#include "commands/dictionary.cpp"\n'),
            "angled": ("src/core/log.cpp", "#include <services/database/database.h>\n"),
            "dot-dot": ("src/core/log.cpp", '#include "../services/database/database.h"\n'),
            "spaced": ("src/util/text.cpp", '#  include   "core/log.h"\n'),
            "same rank": ("src/services/dictionary/sets.cpp", '#include "../tray/menu.h"\n'),
            "area up": ("src/services/database/rows.cpp", "#include <services/dictionary/terms.h>\n"),
        }
        for name, (path, line) in cases.items():
            with self.subTest(name):
                found = problems_with({path: line})
                self.assertEqual(len(found), 1, found)
                self.assertIn(path.removeprefix("src/"), found[0])

    def test_an_include_in_a_comment_or_of_a_missing_file_is_not_a_reach(self):
        planted = '// #include "commands/dictionary.cpp"\n#include "commands/missing.h"\n'
        self.assertEqual(problems_with({"src/core/log.cpp": planted}), [])

    def test_a_library_dependency_that_runs_up_is_reported(self):
        cases = {
            "layer up": ("src/core/CMakeLists.txt", "fw_add_module(state SOURCES s.cpp DEPS fw_util fw_commands)\n"),
            "area up": ("src/services/database/CMakeLists.txt", "target_link_libraries(fw_database PUBLIC fw_tray)\n"),
            "test library": ("src/services/tray/CMakeLists.txt",
                             "target_link_libraries(fw_tray PRIVATE fw::platform_memory)\n"),
        }
        for name, (path, text) in cases.items():
            with self.subTest(name):
                found = problems_with({path: text})
                self.assertEqual(len(found), 1, found)
                self.assertIn(path.removeprefix("src/").split("/CMakeLists")[0], found[0])

    def test_a_forward_declaration_of_an_upper_type_is_reported(self):
        found = problems_with({"src/core/state.h": """\
            namespace fw::database {
            class Database;
            }
            namespace fw {
            namespace tray {
            class Menu;
            }
            template <class T> struct Box;
            }
            """})
        self.assertEqual(len(found), 2, found)
        self.assertIn("fw::database::Database", found[0])
        self.assertIn("fw::tray::Menu", found[1])

    def test_every_area_needs_a_rank(self):
        found = problems_with({"src/services/models/CMakeLists.txt": "fw_add_module(models SOURCES m.cpp)\n"})
        self.assertEqual(found, ["services/models has no rank in service_order.txt"])


if __name__ == "__main__":
    unittest.main()
