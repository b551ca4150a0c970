"""The check of decisions by an error's text, on lines planted at test time."""
import os
import tempfile
import unittest

import check_error_text


def found(line):
    return [method for _, _, method in check_error_text.problems_in("a.cpp", line)]


class CheckErrorTextTest(unittest.TestCase):
    def test_searches_of_an_errors_text_are_reported(self):
        cases = {
            "a variable": 'return error.find(kTypingNeeds) != std::string::npos;',
            "a member of an error": 'return error.detail.find(sqlite3_errstr(SQLITE_BUSY)) != npos;',
            "an expected's error": 'if (opened.error().text().starts_with("No such")) {}',
            "an optional's error": 'const bool typing = outcome.error->find(kTypingNeeds) != npos;',
            "what()": 'if (std::string(e.what()).contains("timeout")) {}',
            "a conversion": 'if (std::string_view(failure).ends_with("busy")) {}',
            "a name ending in _error": 'if (paste_error.rfind("Paste", 0) == 0) {}',
            "the library's text": 'if (std::string(sqlite3_errmsg(db)).find("locked") != npos) {}',
        }
        for name, line in cases.items():
            with self.subTest(name):
                self.assertEqual(len(found(line)), 1, line)

    def test_searches_through_a_local_given_an_errors_text_are_reported(self):
        cases = {
            "assigned what()": "const std::string message = e.what();\nif (message.find(\"timeout\") != npos) {}",
            "a view of what()": "std::string_view text = error.what();\nreturn text.starts_with(\"[\");",
            "declared with parentheses": "std::string said(opened.error().display());\nif (said.contains(\"busy\")) {}",
            "declared with braces": "const std::string said{failure.text};\nif (said.ends_with(\"gone\")) {}",
            "assigned later": "std::string said;\nsaid = sqlite3_errmsg(db);\nif (said.find(\"locked\") != npos) {}",
            "searched in an inner block": "auto text = err.message();\nif (ok) {\n  if (text.rfind(\"x\", 0) == 0) {}\n}",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(len(found(source)), 1, source)

    def test_locals_not_given_an_errors_text_are_left_alone(self):
        cases = {
            "a text of its own": "const std::string message = fmt::format(\"{} words\", count);\nmessage.find(\" \");",
            "a call, not a declaration": "log(error.what());\nname.find(\"x\");",
            "another block's local": "{ auto text = e.what(); log(text); }\n{ auto text = title(); text.find(\"x\"); }",
            "a comparison": "const bool busy = error.kind == Kind::Busy;\nline.find(\"busy\");",
            "a member given it": "state.message = e.what();\nmessage.find(\"x\");",
        }
        for name, source in cases.items():
            with self.subTest(name):
                self.assertEqual(found(source), [], source)

    def test_other_searches_and_punctuation_are_left_alone(self):
        cases = {
            "a display's name": 'if (display.contains(":")) {}',
            "a word's text": 'if (rule_key(words[j].text).ends_with("ly")) {}',
            "the end of a sentence": 'fmt::format("{}{}", *failure, failure->ends_with(\'.\') ? "" : ".");',
            "a search in a comment": '// error.find("busy") was how it was done',
            "a search in a text": 'log("error.find(x)");',
            "an error's kind": 'if (error.kind == Kind::Busy) {}',
            "a map of errors": 'const auto at = errors_by_code.find(code);',
        }
        for name, line in cases.items():
            with self.subTest(name):
                self.assertEqual(found(line), [], line)

    def test_a_listed_file_passes_until_it_no_longer_searches(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src"))
            source = os.path.join(root, "src", "take.cpp")
            allowed = os.path.join(root, "allowed.txt")
            with open(source, "w", encoding="utf-8") as file:
                file.write("bool typing(std::string_view error) { return error.find(k) != npos; }\n")
            self.assertEqual(check_error_text.main(root), 1)
            with open(allowed, "w", encoding="utf-8") as file:
                file.write("src/take.cpp the paste failure's kind replaces it\n")
            self.assertEqual(check_error_text.main(root, allowed), 0)
            with open(source, "w", encoding="utf-8") as file:
                file.write("bool typing(const PasteFailure& failure) { return failure.kind == Kind::Typing; }\n")
            self.assertEqual(check_error_text.main(root, allowed), 1)


if __name__ == "__main__":
    unittest.main()
