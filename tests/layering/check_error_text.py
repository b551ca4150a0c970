#!/usr/bin/env python3
"""Fails when a decision is made by searching an error's text.

An error's text is for people: it changes with its wording or the library's version, and a decision
that searches it breaks without a sound. Errors carry their kind (an enum, a result code) for the
program to decide by.

Caught: a text search (find, rfind, contains, starts_with, ends_with, find_first_of, find_last_of,
compare) on an error's text, that is on a chain that names an error: a variable or member called
error, err, failure or ending in _error or _failure, or a call of error(), what(), display(),
errmsg(), strerror(), sqlite3_errmsg() or sqlite3_errstr(); also inside a conversion to a text
(`error.find(`, `result.error().text().starts_with(`, `std::string_view(e.what()).find(`); also
on a local given such a text in its block (`const std::string message = e.what();` and later
`message.find(`), whatever its name.
Looking at the text's last character to punctuate a sentence around it (`failure->ends_with('.')`)
decides nothing and is left alone.

Usage: check_error_text.py <repository root> [allowed.txt]
  allowed.txt: lines of "<path> <reason>" for searches that are still to be replaced; a path listed
  that no longer searches is reported, so that the list only shrinks.
"""
import os
import re
import sys

from check_layers import source_files

SEARCHES = {"find", "rfind", "contains", "starts_with", "ends_with", "find_first_of", "find_last_of", "compare"}
ERROR_VARIABLES = {"error", "err", "failure"}
ERROR_SUFFIXES = ("_error", "_failure")
ERROR_CALLS = {"error", "what", "display", "errmsg", "strerror", "sqlite3_errmsg", "sqlite3_errstr"}
CONVERSIONS = {"string", "string_view"}
TOKEN = re.compile(r"->|::|[A-Za-z_]\w*|\S")
LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*$")
OPENERS = {")": "(", "]": "["}


def tokens_of(text):
    """(token, line) pairs; comments dropped, a text literal read as STRING, a character as CHAR."""

    def replace(match):
        found = match.group(0)
        lines = "\n" * found.count("\n")
        if found.startswith(("//", "/*")):
            return " " + lines
        return (" CHAR " if found.startswith("'") else " STRING ") + lines

    stripped = LITERALS.sub(replace, text)
    tokens = []
    for number, line in enumerate(stripped.split("\n"), start=1):
        tokens += [(token, number) for token in TOKEN.findall(line)]
    return tokens


def close_group(tokens, i):
    """The index of the bracket that opens the group closing at tokens[i]."""
    closing = tokens[i][0]
    depth = 0
    while i >= 0:
        if tokens[i][0] == closing:
            depth += 1
        elif tokens[i][0] == OPENERS[closing]:
            depth -= 1
            if depth == 0:
                return i
        i -= 1
    return 0


def mentions_error(tokens):
    """Whether any name among the tokens is an error's, as a variable or as a call."""
    for at, (token, _) in enumerate(tokens):
        call = at + 1 < len(tokens) and tokens[at + 1][0] == "("
        if (call and token in ERROR_CALLS) or (not call and (token in ERROR_VARIABLES or token.endswith(ERROR_SUFFIXES))):
            return True
    return False


def names_an_error(tokens, end, holders=frozenset()):
    """Whether the postfix chain just before tokens[end] (a '.' or '->') names an error's text;
    holders: the locals in scope that were given one."""
    i = end - 1
    called = False
    while i >= 0:
        token = tokens[i][0]
        if token in OPENERS:
            opening = close_group(tokens, i)
            inside = tokens[opening + 1:i]
            i = opening - 1
            if token == ")" and i >= 0 and tokens[i][0] in CONVERSIONS and mentions_error(inside):
                # The text converted is the text searched: std::string_view(error.what()).find(...).
                return True
            called = token == ")"
            continue
        if not IDENTIFIER.match(token):
            return False
        if called and token in ERROR_CALLS:
            return True
        if not called and (token in ERROR_VARIABLES or token.endswith(ERROR_SUFFIXES) or token in holders):
            return True
        called = False
        i -= 1
        if i >= 0 and tokens[i][0] in (".", "->", "::"):
            i -= 1
            continue
        return False
    return False


def punctuation_only(tokens, at):
    """Whether the search at tokens[at] (the method's name) looks at one character at an end."""
    method = tokens[at][0]
    arguments = [token for token, _ in tokens[at + 2:at + 4]]
    return method in ("ends_with", "starts_with") and arguments == ["CHAR", ")"]


# Words before a name that make `name(...)` a call rather than a declaration.
NOT_TYPES = {"return", "case", "else", "do", "throw", "new", "delete", "co_return", "co_await", "sizeof", "not"}


def statement_end(tokens, i):
    """The index of the ';' (or of the ',' or ')' closing a declaration) that ends what starts at i."""
    depth = 0
    while i < len(tokens):
        token = tokens[i][0]
        if token in ("(", "[", "{"):
            depth += 1
        elif token in (")", "]", "}"):
            if depth == 0:
                return i
            depth -= 1
        elif token in (";", ",") and depth == 0:
            return i
        i += 1
    return i


def given_an_error(tokens, i):
    """Whether tokens[i] is a local being given an error's text: `name = <error>` or, declared,
    `Type name(<error>)` / `Type name{<error>}`."""
    token = tokens[i][0]
    if not IDENTIFIER.match(token) or i + 1 >= len(tokens):
        return False
    following = tokens[i + 1][0]
    if following == "=" and (i + 2 >= len(tokens) or tokens[i + 2][0] != "="):
        if i > 0 and tokens[i - 1][0] in (".", "->", "::"):
            return False  # a member assigned, named by its chain already
        return mentions_error(tokens[i + 2:statement_end(tokens, i + 2)])
    if following in ("(", "{") and i > 0:
        before = tokens[i - 1][0]
        declared = (IDENTIFIER.match(before) and before not in NOT_TYPES) or before in (">", "&", "*")
        if declared:
            closing = {"(": ")", "{": "}"}[following]
            depth, j = 0, i + 1
            while j < len(tokens):
                if tokens[j][0] == following:
                    depth += 1
                elif tokens[j][0] == closing:
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            after = tokens[j + 1][0] if j + 1 < len(tokens) else ""
            # A function's definition or a call's statement is no local's start.
            return after in (";", ",") and mentions_error(tokens[i + 2:j])
    return False


def problems_in(path, text):
    tokens = tokens_of(text)
    problems = []
    # The locals given an error's text, one set per open block.
    scopes = [set()]
    for i, (token, line) in enumerate(tokens):
        if token == "{":
            scopes.append(set())
        elif token == "}" and len(scopes) > 1:
            scopes.pop()
        if given_an_error(tokens, i):
            scopes[-1].add(token)
        if token not in (".", "->") or i + 2 >= len(tokens):
            continue
        if tokens[i + 1][0] not in SEARCHES or tokens[i + 2][0] != "(":
            continue
        holders = set().union(*scopes)
        if names_an_error(tokens, i, holders) and not punctuation_only(tokens, i + 1):
            problems.append((path, line, tokens[i + 1][0]))
    return problems


def read_allowed(path):
    allowed = {}
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as table:
            for line in table:
                line = line.split("#", 1)[0].strip()
                if line:
                    name, _, reason = line.partition(" ")
                    allowed[name] = reason.strip()
    return allowed


def main(root, allowed_path=None):
    src = os.path.join(root, "src")
    allowed = read_allowed(allowed_path)
    found = []
    for path in source_files(src):
        with open(path, encoding="utf-8", errors="replace") as source:
            found += problems_in(os.path.relpath(path, root), source.read())
    failed = False
    for path, line, method in found:
        if path in allowed:
            continue
        print(f"{path}:{line}: decides by searching an error's text ({method})")
        failed = True
    for path in sorted(set(allowed) - {path for path, _, _ in found}):
        print(f"{path}: no longer searches an error's text; take it off {allowed_path}")
        failed = True
    if failed:
        print("Decide by the error's kind (an enum, a result code), never by the words of its text.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
