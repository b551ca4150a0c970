#!/usr/bin/env python3
"""Fails when the source tree or its build runs up the layers.

The layers, lowest first: util, core, platform, services, commands, app, shell, entry (the program's
entry, which loads the shell's library). Inside services each area (one folder) has a rank from
service_order.txt beside this file: an area may reach only areas of a lower rank.

Checked:
  - every #include, quoted or angled, with the path resolved as the compiler would (beside the file
    first, then from src/), so that "../" spellings are caught too;
  - the libraries each src/ library links (fw_add_module DEPS, target_link_libraries), and that no
    src/ library links a library defined under tests/;
  - forward declarations: a type declared in a lower layer (or lower area) but defined higher up.

Usage: check_layers.py <repository root> [service order table]
"""
import os
import re
import sys

LAYERS = ["util", "core", "platform", "services", "commands", "app", "shell", "entry"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")


class Place:
    """Where a file or library sits: its layer index and, inside services, its area."""

    def __init__(self, layer, area=None):
        self.layer = layer
        self.area = area

    def describe(self):
        name = LAYERS[self.layer]
        return f"{name}/{self.area}" if self.area else name


def read_service_order(path):
    ranks = {}
    with open(path, encoding="utf-8") as table:
        rank = 0
        for line in table:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            for area in line.split():
                if area in ranks:
                    raise SystemExit(f"{path}: {area} is listed twice")
                ranks[area] = rank
            rank += 1
    return ranks


def place_of(path, src):
    """The place of a path under src/, or None for a path outside it."""
    relative = os.path.relpath(path, src)
    if relative.startswith(".."):
        return None
    parts = relative.split(os.sep)
    if len(parts) == 1:
        return Place(LAYERS.index("shell"))
    if parts[0] not in LAYERS:
        return None
    layer = LAYERS.index(parts[0])
    if parts[0] == "services" and len(parts) > 2:
        return Place(layer, parts[1])
    return Place(layer)


def runs_up(lower, upper, ranks):
    """Whether something at `lower` reaching `upper` runs up the layers; the reason, or None."""
    if upper.layer > lower.layer:
        return f"{lower.describe()} reaches up to {upper.describe()}"
    if upper.layer < lower.layer or lower.area is None or upper.area is None or lower.area == upper.area:
        return None
    for area in (lower.area, upper.area):
        if area not in ranks:
            return f"service area {area} has no rank in service_order.txt"
    if ranks[upper.area] >= ranks[lower.area]:
        return (f"{lower.describe()} (rank {ranks[lower.area]}) reaches {upper.describe()} "
                f"(rank {ranks[upper.area]})")
    return None


def source_files(src):
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def strip_comments_and_strings(text):
    """The text with comments and literals blanked (line breaks kept)."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                         re.S)

    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))

    return pattern.sub(blank, text)


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def check_includes(src, ranks, problems):
    for path in source_files(src):
        here = place_of(path, src)
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in INCLUDE.finditer(text):
            target = match.group(2).strip()
            candidates = []
            if match.group(1) == '"':
                candidates.append(os.path.join(os.path.dirname(path), target))
            candidates.append(os.path.join(src, target))
            for candidate in candidates:
                candidate = os.path.normpath(candidate)
                if not os.path.exists(candidate):
                    continue
                there = place_of(candidate, src)
                reason = there and runs_up(here, there, ranks)
                if reason:
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{os.path.relpath(path, src)}:{line}: includes {target}: {reason}")
                break


# --- libraries -------------------------------------------------------------------------------

COMMAND = re.compile(r"\b(fw_add_module|add_library|target_link_libraries)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)


def cmake_files(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name == "CMakeLists.txt":
                yield os.path.join(root, name)


def strip_cmake_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def cmake_commands(folder):
    """(CMakeLists.txt, command, its words) for each library command under folder."""
    for path in cmake_files(folder):
        with open(path, encoding="utf-8") as lists:
            text = strip_cmake_comments(lists.read())
        for command, body in COMMAND.findall(text):
            words = body.split()
            if words:
                yield path, command, words


def library_definitions(folder):
    """name -> CMakeLists.txt for every library defined under folder."""
    libraries = {}
    for path, command, words in cmake_commands(folder):
        if command == "fw_add_module":
            libraries["fw_" + words[0]] = path
        elif command == "add_library":
            libraries[words[0]] = path
    return libraries


def library_links(folder):
    """(library, linked name, CMakeLists.txt) for every link made under folder."""
    links = []
    for path, command, words in cmake_commands(folder):
        if command == "fw_add_module":
            name = "fw_" + words[0]
            deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        elif command == "target_link_libraries":
            name = words[0]
            deps = words[1:]
        else:
            continue
        for dep in deps:
            if dep not in ("PUBLIC", "PRIVATE", "INTERFACE"):
                links.append((name, dep, path))
    return links


def check_libraries(root, src, ranks, problems):
    ours = library_definitions(src)
    tests = library_definitions(os.path.join(root, "tests"))
    for library, dep, path in library_links(src):
        if library not in ours:
            continue
        where = os.path.relpath(path, root)
        if dep in tests or "fw_" + dep.removeprefix("fw::") in tests:
            problems.append(f"{where}: {library} links the test library {dep}")
            continue
        if dep not in ours:
            continue
        reason = runs_up(place_of(ours[library], src), place_of(ours[dep], src), ranks)
        if reason:
            problems.append(f"{where}: {library} links {dep}: {reason}")


# --- forward declarations --------------------------------------------------------------------

TOKEN = re.compile(r"::|[A-Za-z_]\w*|[{};:<>(),=]|\S")


def declarations(text):
    """(qualified name, is definition, line) for each class, struct or enum at namespace scope."""
    found = []
    tokens = [(m.group(0), m.start()) for m in TOKEN.finditer(text)]
    scopes = []  # namespace names, or None for any other brace
    i = 0
    while i < len(tokens):
        token, offset = tokens[i]
        if token == "namespace":
            names = []
            j = i + 1
            while j < len(tokens) and tokens[j][0] not in ("{", ";", "="):
                if tokens[j][0] != "::" and tokens[j][0] != "inline":
                    names.append(tokens[j][0])
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                scopes.append(names)
                i = j + 1
                continue
            i = j + 1
            continue
        if token == "{":
            scopes.append(None)
        elif token == "}":
            if scopes:
                scopes.pop()
        elif token in ("class", "struct", "enum") and all(s is not None for s in scopes):
            previous = tokens[i - 1][0] if i > 0 else ""
            if previous in ("friend", "<", ",", "(", "typename") or previous.endswith("template"):
                i += 1
                continue
            j = i + 1
            if j < len(tokens) and tokens[j][0] in ("class", "struct"):
                j += 1  # enum class
            while j < len(tokens) and tokens[j][0] in ("alignas", "[[", "final"):
                j += 1
            if j < len(tokens) and re.match(r"[A-Za-z_]\w*$", tokens[j][0]):
                name = tokens[j][0]
                k = j + 1
                while k < len(tokens) and tokens[k][0] not in (";", "{", "(", ")", "=", ">", ","):
                    k += 1
                if k < len(tokens) and tokens[k][0] in (";", "{"):
                    namespace = "::".join(n for scope in scopes for n in scope)
                    line = text.count("\n", 0, offset) + 1
                    found.append((f"{namespace}::{name}", tokens[k][0] == "{", line))
        i += 1
    return found


def check_forward_declarations(src, ranks, problems):
    defined = {}
    declared = []
    for path in source_files(src):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = strip_comments_and_strings(source.read())
        text = re.sub(r"^\s*#[^\n]*", "", text, flags=re.M)
        for name, is_definition, line in declarations(text):
            if is_definition:
                defined.setdefault(name, []).append(path)
            else:
                declared.append((name, path, line))
    for name, path, line in declared:
        here = place_of(path, src)
        for definition in defined.get(name, []):
            reason = runs_up(here, place_of(definition, src), ranks)
            if reason:
                problems.append(f"{os.path.relpath(path, src)}:{line}: declares {name}, defined in "
                                f"{os.path.relpath(definition, src)}: {reason}")
                break


def check_areas_ranked(src, ranks, problems):
    services = os.path.join(src, "services")
    for area in sorted(os.listdir(services)):
        if os.path.isdir(os.path.join(services, area)) and area not in ranks:
            problems.append(f"services/{area} has no rank in service_order.txt")
    for area in sorted(ranks):
        if not os.path.isdir(os.path.join(services, area)):
            problems.append(f"service_order.txt ranks {area}, which is not a folder of services/")


def check(root, ranks):
    """Every reach up the layers in the tree at root, as lines to print."""
    src = os.path.join(root, "src")
    problems = []
    check_areas_ranked(src, ranks, problems)
    check_includes(src, ranks, problems)
    check_libraries(root, src, ranks, problems)
    check_forward_declarations(src, ranks, problems)
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    order = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                               "service_order.txt")
    problems = check(root, read_service_order(order))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} reach(es) up the layers")
        return 1
    print("layers point one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
