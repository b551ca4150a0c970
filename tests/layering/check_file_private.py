#!/usr/bin/env python3
"""Fails when one target defines the same file-private name in two of its files.

The CI build compiles each target's files in batches (cmake/FwUnityBuild.cmake), so two files that
each define a helper `trimmed` in an anonymous namespace, or as a `static` function, break that
build as soon as the batches put them together, which depends only on the files' positions.

File-private here: whatever an anonymous namespace declares at its own level (functions,
variables, types, aliases) and `static` functions and variables at namespace scope. Names the batch
prologue renames per file (the `#define kLog ...` lines of FwUnityBuild.cmake) are allowed.

The targets and their sources come from the listing the build writes (fw_list_target_sources).

Usage: check_file_private.py <repository root> <target listing>
"""
import os
import re
import sys

from check_layers import strip_comments_and_strings

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "char", "class", "const", "consteval", "constexpr",
    "constinit", "decltype", "double", "enum", "explicit", "extern", "float", "friend", "inline",
    "int", "long", "mutable", "noexcept", "operator", "return", "short", "signed", "sizeof",
    "static", "struct", "template", "thread_local", "typedef", "typename", "union", "unsigned",
    "using", "void", "volatile", "__attribute__", "requires",
}
# A parenthesis after these belongs to them, not to a declarator.
PAREN_OWNERS = {"alignas", "decltype", "noexcept", "__attribute__", "requires", "sizeof", "alignof"}
# Found by name with their argument's type: one overload per type, never a clash.
OVERLOADS_BY_TYPE = {"PrintTo"}
TOKEN = re.compile(r"::|[A-Za-z_]\w*|\S")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*$")


def without_preprocessor(text):
    """The text with directive lines (and their continuations) blanked, line breaks kept."""
    lines = text.split("\n")
    continued = False
    for i, line in enumerate(lines):
        if continued or line.lstrip().startswith("#"):
            continued = line.endswith("\\")
            lines[i] = ""
    return "\n".join(lines)


def skip_group(tokens, i):
    """The index after the bracket group that opens at tokens[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    depth = 0
    while i < len(tokens):
        token = tokens[i][0]
        if token in pairs:
            depth += 1
        elif token in pairs.values():
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def skip_angles(tokens, i):
    """The index after the template argument list that opens at tokens[i] ('<')."""
    depth = 0
    while i < len(tokens):
        token = tokens[i][0]
        if token in ("(", "[", "{"):
            i = skip_group(tokens, i)
            continue
        if token == "<":
            depth += 1
        elif token == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif token == ";":
            return i
        i += 1
    return i


def declared_name(tokens, start, end):
    """The name one namespace-level declaration (tokens[start:end]) declares, or None.

    None for what declares no file-private name of its own: macro calls, using-directives,
    static_assert, qualified (member or specialised) names, operators, forward declarations of
    types."""
    words = [tokens[k][0] for k in range(start, end)]
    toks = tokens[start:end]
    if not words or "operator" in words:
        return None
    first = words[0]
    if first in ("static_assert", "friend") or (first == "using" and "=" not in words):
        return None
    k = 0
    if first == "template":
        k = skip_angles(toks, 1)
    while k < len(words) and words[k] == "[":
        k = skip_group(toks, k)
    if k < len(words) and words[k] == "using":
        return words[k + 1] if k + 1 < len(words) and IDENTIFIER.match(words[k + 1]) else None
    if k < len(words) and words[k] == "typedef":
        names = [w for w in words[k:] if IDENTIFIER.match(w) and w not in KEYWORDS]
        return names[-1] if names else None
    if k < len(words) and words[k] in ("class", "struct", "union", "enum"):
        j = k + 1
        if j < len(words) and words[j] in ("class", "struct"):
            j += 1
        if j < len(words) and IDENTIFIER.match(words[j]):
            after = words[j + 1] if j + 1 < len(words) else ""
            if after in ("{", ":", "final"):
                return words[j]
        return None  # a forward declaration
    # A function or a variable: the name before the first top-level '(', '=', '{', '[' or ';'.
    previous = None
    before_previous = None
    j = k
    while j < len(words):
        word = words[j]
        if word == "<" and previous is not None and IDENTIFIER.match(previous):
            j = skip_angles(toks, j)
            continue
        if word == "(" and previous in PAREN_OWNERS:
            j = skip_group(toks, j)
            continue
        if word == "[" and j + 1 < len(words) and words[j + 1] == "[":
            j = skip_group(toks, j)
            continue
        if word in ("(", "=", "{", "[", ";", ":"):
            break
        before_previous, previous = previous, word
        j += 1
    if previous is None or not IDENTIFIER.match(previous) or previous in KEYWORDS:
        return None
    if before_previous == "::":
        return None
    if j == k + 1 or before_previous is None:
        return None  # a macro call: no type before the name
    return previous


def file_private_names(text):
    """Every file-private name a source defines at namespace scope, with its line, in order."""
    text = without_preprocessor(strip_comments_and_strings(text))
    tokens = [(m.group(0), m.start()) for m in TOKEN.finditer(text)]
    found = []
    # One entry per open namespace-level brace: True inside an anonymous namespace.
    scopes = []
    i = 0
    while i < len(tokens):
        token = tokens[i][0]
        if token == "}":
            if scopes:
                scopes.pop()
            i += 1
            continue
        if token == ";":
            i += 1
            continue
        if token == "namespace":
            j = i + 1
            while j < len(tokens) and tokens[j][0] not in ("{", ";", "="):
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                anonymous = j == i + 1 or (j == i + 2 and tokens[i + 1][0] == "inline")
                scopes.append(anonymous or (bool(scopes) and scopes[-1]))
                i = j + 1
            else:
                i = j + 1
            continue
        if token == "extern" and i + 1 < len(tokens) and tokens[i + 1][0] == '"':
            # extern "C" (the literal is blanked): a block keeps the scope it is in.
            j = i + 1
            while j < len(tokens) and tokens[j][0] == '"':
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                scopes.append(bool(scopes) and scopes[-1])
                i = j + 1
                continue
            i = j
            continue
        # One declaration: up to its ';', or to the end of a function body.
        start = i
        end = i
        body = False
        seen_paren = False
        seen_equals = False
        while end < len(tokens):
            word = tokens[end][0]
            if word in ("(", "["):
                seen_paren = seen_paren or word == "("
                end = skip_group(tokens, end)
                continue
            if word == "=":
                seen_equals = True
            if word == "{":
                closing = skip_group(tokens, end)
                head = [tokens[k][0] for k in range(start, end)]
                is_type = not seen_equals and not seen_paren and any(
                    w in ("class", "struct", "union", "enum") for w in head)
                if seen_paren and not seen_equals and not is_type:
                    body = True  # a function's body ends the declaration
                    end = closing
                    break
                end = closing
                continue
            if word == ";" or word == "}":
                break
            end += 1
        in_anonymous = bool(scopes) and scopes[-1]
        declaration = [tokens[k][0] for k in range(start, min(end, len(tokens)))]
        is_static = "static" in declaration[:3] and declaration[:1] != ["static_assert"]
        if in_anonymous or is_static:
            head_end = end
            if not body and end < len(tokens) and tokens[end][0] == ";":
                head_end = end + 1
            name = declared_name(tokens, start, head_end)
            if name:
                line = text.count("\n", 0, tokens[start][1]) + 1
                found.append((name, line))
        i = end + 1 if not body and end < len(tokens) and tokens[end][0] == ";" else end
        if i == start:
            i += 1
    return found


def renamed_per_file(root):
    """Names the batch prologue gives each file its own copy of."""
    path = os.path.join(root, "cmake", "FwUnityBuild.cmake")
    with open(path, encoding="utf-8") as cmake:
        return set(re.findall(r"^#define (\w+) FW_UNIT_JOIN\(", cmake.read(), re.M))


def target_sources(root, listing):
    """target name -> its C++ sources inside the repository, from the build's target listing."""
    targets = {}
    with open(listing, encoding="utf-8") as lines:
        for line in lines:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3:
                continue
            name, folder, sources = parts
            paths = []
            for path in sources.split(";"):
                if not path.endswith((".cpp", ".cc", ".cxx")):
                    continue
                full = os.path.normpath(os.path.join(folder, path))
                if os.path.exists(full) and not os.path.relpath(full, root).startswith(".."):
                    paths.append(full)
            if paths:
                targets[name] = paths
    return targets


def check(root, targets, allowed=frozenset()):
    """Every name defined file-privately in two files of one target, as lines to print."""
    names_of = {}
    problems = []
    for target in sorted(targets):
        where = {}
        for path in sorted(set(targets[target])):
            if path not in names_of:
                with open(path, encoding="utf-8", errors="replace") as source:
                    names_of[path] = file_private_names(source.read())
            seen = set()
            for name, line in names_of[path]:
                if name in allowed or name in OVERLOADS_BY_TYPE or name in seen:
                    continue
                seen.add(name)
                where.setdefault(name, []).append(f"{os.path.relpath(path, root)}:{line}")
        for name in sorted(where):
            if len(where[name]) > 1:
                problems.append(f"{target}: {name} is file-private in {', '.join(where[name])}")
    return problems


def main():
    root = os.path.abspath(sys.argv[1])
    problems = check(root, target_sources(root, sys.argv[2]), renamed_per_file(root))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} name(s) defined file-privately twice in one target: batches may put them together")
        return 1
    print("no target defines a file-private name twice")
    return 0


if __name__ == "__main__":
    sys.exit(main())
