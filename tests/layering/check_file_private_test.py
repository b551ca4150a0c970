"""The file-private name checker: what it counts as file-private, and clashes inside one target only."""
import os
import tempfile
import textwrap
import unittest

import check_file_private

HEADER = "#include <string>\nnamespace ferrowhistle::area {\n"
FOOTER = "}  // namespace ferrowhistle::area\n"


def names_in(body):
    return [name for name, _ in check_file_private.file_private_names(HEADER + textwrap.dedent(body) + FOOTER)]


def problems_with(targets, files, allowed=frozenset()):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                file.write(HEADER + textwrap.dedent(text) + FOOTER)
        listed = {target: [os.path.join(root, path) for path in paths] for target, paths in targets.items()}
        return check_file_private.check(root, listed, allowed)


class FilePrivateNamesTest(unittest.TestCase):
    def test_what_an_anonymous_namespace_or_static_makes_file_private(self):
        cases = {
            "function": ("namespace {\nint trimmed(int a) { return a; }\n}\n", ["trimmed"]),
            "template function": ("namespace {\ntemplate <typename T>\nT twice(T a) { return a + a; }\n}\n",
                                  ["twice"]),
            "variable": ("namespace {\nconstexpr int kLimit = 3;\n}\n", ["kLimit"]),
            "brace-initialised table": ("namespace {\nconst std::array<int, 2> kRows{{1, 2}};\n}\n", ["kRows"]),
            "struct": ("namespace {\nstruct Row {\n  int a;\n};\n}\n", ["Row"]),
            "enum class": ("namespace {\nenum class Kind : int { A, B };\n}\n", ["Kind"]),
            "alias": ("namespace {\nusing Words = std::vector<std::string>;\n}\n", ["Words"]),
            "typedef": ("namespace {\ntypedef int Count;\n}\n", ["Count"]),
            "lambda initialiser": ("namespace {\nconst auto kPick = [](int a) { return a; };\n}\n", ["kPick"]),
            "function type in a template": ("namespace {\nstd::function<void(int)> kSink = nullptr;\n}\n",
                                            ["kSink"]),
            "static function": ("static bool is_word(char c) { return c != ' '; }\n", ["is_word"]),
            "static variable": ("static const char* kName = \"a\";\n", ["kName"]),
            "nested anonymous": ("namespace inner {\nnamespace {\nint depth() { return 1; }\n}\n}\n", ["depth"]),
        }
        for what, (body, expected) in cases.items():
            with self.subTest(what):
                self.assertEqual(names_in(body), expected)

    def test_what_is_not_file_private(self):
        cases = {
            "named namespace function": "int shared(int a) { return a; }\n",
            "member defined outside its class": "int Engine::load() { return 0; }\n",
            "test macro inside an anonymous namespace": "namespace {\nTEST(Area, Case) {\n  int x = 1;\n}\n}\n",
            "macro call": "namespace {\nDECLARE_THING(a, b);\n}\n",
            "static member inside a class": "class A {\n  static int count();\n};\n",
            "static local inside a function": "int f() {\n  static int calls = 0;\n  return ++calls;\n}\n",
            "forward declared type": "namespace {\nstruct Later;\n}\n",
            "using-directive": "namespace {\nusing namespace std::literals;\n}\n",
            "using-declaration": "namespace {\nusing std::string;\n}\n",
            "static_assert": "namespace {\nstatic_assert(sizeof(int) == 4);\n}\n",
            "name in a comment or literal": "// static int hidden();\nconst char* kText = \"static int shown;\";\n",
        }
        for what, body in cases.items():
            with self.subTest(what):
                self.assertEqual(names_in(body), [])

    def test_a_name_is_reported_only_when_two_files_of_one_target_define_it(self):
        files = {
            "a.cpp": "namespace {\nint helper() { return 1; }\nint helper(int a) { return a; }\n}\n",
            "b.cpp": "static int helper() { return 2; }\n",
            "c.cpp": "namespace {\nint helper() { return 3; }\n}\n",
        }
        found = problems_with({"fw_one": ["a.cpp", "b.cpp"], "fw_two": ["c.cpp"]}, files)
        self.assertEqual(len(found), 1, found)
        self.assertIn("fw_one: helper", found[0])
        self.assertIn("a.cpp:4", found[0])
        self.assertIn("b.cpp:3", found[0])
        self.assertEqual(problems_with({"fw_one": ["a.cpp"], "fw_two": ["c.cpp"]}, files), [])

    def test_names_the_batch_renames_per_file_and_printers_are_allowed(self):
        files = {
            "a.cpp": "namespace {\nconst Logger kLog{\"a\"};\nvoid PrintTo(const A& a, std::ostream* out) {}\n}\n",
            "b.cpp": "namespace {\nconst Logger kLog{\"b\"};\nvoid PrintTo(const B& b, std::ostream* out) {}\n}\n",
        }
        self.assertEqual(problems_with({"fw_one": ["a.cpp", "b.cpp"]}, files, {"kLog"}), [])

    def test_the_batch_prologue_names_are_read_from_the_build_rules(self):
        root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        self.assertIn("kLog", check_file_private.renamed_per_file(root))


if __name__ == "__main__":
    unittest.main()
