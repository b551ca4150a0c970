#!/usr/bin/env python3
"""Rebuilds the four edition dictionaries (insurance.json, legal.json, healthcare.json,
finance.json) from the curated term lists in sources/.

Each source line is one real term of the domain, optionally followed by " | " and hand-written
misrecognitions separated by ";" ("!" alone: no generated ones). "[...]" lines are section notes;
in healthcare.txt they name the specialty of the terms below them, and a "+" before a healthcare
term puts it in the recognition prompt (every term of the other editions is a prompt term).

To the hand-written alternatives the script adds at most three in all, made by the spelling slips
a speech recogniser makes on rare words: suffix confusions (-ance/-ence, -able/-ible, -er/-or ...),
an undoubled consonant, an unstressed vowel heard as another, ph/f and a soft c as s, a prefix or
compound heard as two words, and acronyms written with dots or spaced letters. Every alternative,
hand-written or generated, is dropped when it
  - is an English word of the program's lexicon (data/lexicon/english_lexicon.txt with the same
    suffix rules as the word tests), or changes a word of the term into one,
  - equals (ignoring case) a term of any edition, or an alternative already given to another term,
  - is an abbreviation of a term that is written out (the speaker said the abbreviation),
  - is more than five characters longer than its term, or a fragment of a clearly longer term
    (the correction-pair rules would drop it anyway).
Brand names are never alternatives of a generic drug, nor abbreviations of written-out terms.
The output is deterministic; run from anywhere: python3 make_edition_dictionaries.py [-v]
"""
import json
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
LEXICON = HERE.parent / "lexicon" / "english_lexicon.txt"
EDITIONS = ["insurance", "legal", "healthcare", "finance"]
MAX_ALTERNATIVES = 3

SUFFIX_RULES = [("ies", "y", False), ("ied", "y", False), ("ing", "", True), ("ing", "e", False),
                ("es", "", False), ("ed", "", True), ("ed", "e", False), ("ly", "", False),
                ("ers", "", False), ("er", "", False), ("s", "", False), ("d", "", False)]


def load_lexicon():
    words = set()
    for line in LEXICON.read_text().splitlines():
        if line and not line.startswith("#"):
            words.add(line)
    return words


LEX = load_lexicon()


def is_english(word):
    """The word tests' is_english_word: exact, or a lexicon stem with an English suffix."""
    if word in LEX:
        return True
    for suffix, replacement, undouble in SUFFIX_RULES:
        if not word.endswith(suffix):
            continue
        stem = word[: len(word) - len(suffix)]
        if len(stem) < 3:
            continue
        if stem + replacement in LEX:
            return True
        if undouble and stem[-1] == stem[-2] and stem[:-1] in LEX:
            return True
    return False


# --- misrecognitions of one word -------------------------------------------------------------

END_SWAPS = [("ance", "ence"), ("ence", "ance"), ("ancy", "ency"), ("ency", "ancy"), ("ant", "ent"),
             ("ent", "ant"), ("able", "ible"), ("ible", "able"), ("ary", "ery"), ("ery", "ary"),
             ("or", "er"), ("er", "or"), ("ise", "ize"), ("ize", "ise"), ("ur", "or"), ("us", "ous"),
             ("ous", "us"), ("al", "el"), ("ate", "ite"), ("ite", "ate"), ("ine", "ene"), ("ol", "al"),
             ("um", "em"), ("is", "es")]
INNER_SWAPS = [("ph", "f"), ("chr", "kr"), ("ae", "e"), ("oe", "e"), ("y", "i")]
PREFIXES = ["counter", "inter", "under", "super", "trans", "multi", "cross", "over", "post", "anti",
            "self", "non", "sub", "pre", "mis", "dis", "re", "co"]
VOWELS = "aeiou"
# Second halves that only look like words when a word is cut ("state ment", "harm less").
SUFFIX_WORDS = {"ment", "ments", "sion", "tion", "less", "ness", "able", "ship", "ling", "ward", "wards",
                "rage", "ages", "ions", "ally", "ence", "ance"}
# Domain words that the lexicon lists but a recogniser rarely hears in everyday speech.
HARD_WORDS = set((HERE / "sources" / "hard_words.txt").read_text().split())


def vowel_slip(word):
    # The last vowel before the final syllable, heard as its neighbour.
    table = {"i": "e", "e": "i", "a": "e", "o": "a", "u": "o"}
    for i in range(len(word) - 4, 1, -1):
        c = word[i]
        if c in table and word[i - 1] not in VOWELS and word[i + 1] not in VOWELS:
            return word[:i] + table[c] + word[i + 1:]
    return None


def doubling_slip(word):
    for i in range(1, len(word) - 1):
        if word[i] == word[i + 1] and word[i] not in VOWELS:
            return word[:i] + word[i + 1:]
    return None


def end_slip(word):
    for old, new in END_SWAPS:
        if word.endswith(old) and len(word) - len(old) >= 4:
            return word[: len(word) - len(old)] + new
    return None


def inner_slip(word):
    for old, new in INNER_SWAPS:
        i = word.find(old, 1, len(word) - 1)
        if i > 0:
            return word[:i] + new + word[i + len(old):]
    if word.startswith("c") and len(word) > 1 and word[1] in "ei":
        return "s" + word[1:]
    return None


def split_slip(word):
    for prefix in PREFIXES:
        rest = word[len(prefix):]
        if word.startswith(prefix) and len(rest) >= 4 and is_english(rest):
            return prefix + " " + rest
    for i in range(len(word) - 5, 3, -1):
        if word[:i] in LEX and word[i:] in LEX and word[i:] not in SUFFIX_WORDS:
            return word[:i] + " " + word[i:]
    return None


def is_hard(word):
    """A word a recogniser misspells: not in the lexicon, or a domain word listed as hard."""
    return not is_english(word) or word in HARD_WORDS


def word_slips(word):
    """Misrecognitions of one lower-case word, most plausible first. Only hard words get spelling
    slips: a recogniser writes common words correctly, but may still split a compound."""
    if len(word) < 6 or not word.isalpha() or not word.isascii():
        return []
    if not is_hard(word):
        return []
    out = []
    for slip in (split_slip, end_slip, doubling_slip, vowel_slip, inner_slip):
        made = slip(word)
        if made and made != word and made not in out:
            out.append(made)
    return out


def acronym_slips(term):
    letters = term.replace("&", "")
    if not (2 <= len(letters) <= 5 and letters.isalpha() and letters.isupper()):
        return []
    return [".".join(letters) + ".", " ".join(letters)]


def match_case(template, word):
    return word.capitalize() if template[:1].isupper() and template[1:].islower() else word


def generated_alternatives(term):
    out = acronym_slips(term)
    words = term.split(" ")
    # The rarest-looking word first: not an English word, then the longest.
    order = sorted(range(len(words)), key=lambda i: (is_english(words[i].lower()), -len(words[i])))
    for i in order:
        lower = words[i].lower()
        for slip in word_slips(lower):
            changed = words[:i] + [match_case(words[i], slip)] + words[i + 1:]
            out.append(" ".join(changed))
        if out:
            break
    return out


# --- reading the sources and filtering -------------------------------------------------------

def parse_source(edition):
    entries = []
    section = "general"
    for number, raw in enumerate((HERE / "sources" / f"{edition}.txt").read_text().splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line.strip("[]").strip()
            continue
        prompt = edition != "healthcare"
        if line.startswith("+"):
            prompt, line = True, line[1:].strip()
        term, _, alts = line.partition("|")
        term = term.strip()
        alts = alts.strip()
        no_generated = alts == "!"
        hand = [] if no_generated or not alts else [a.strip() for a in alts.split(";") if a.strip()]
        entries.append({"term": term, "hand": hand, "generate": not no_generated, "prompt": prompt,
                        "specialty": section if edition == "healthcare" else None, "line": number})
    return entries


def changes_word_into_english(term, alternative):
    """True when the alternative differs from the term in one word and that word is English."""
    a, b = term.lower().split(), alternative.lower().split()
    if len(a) != len(b) or len(a) < 2:
        return False
    diff = [y for x, y in zip(a, b) if x != y]
    return len(diff) == 1 and diff[0].isalpha() and is_english(diff[0])


def is_abbreviation(text):
    """ "MDD", "HbA1c", "T2DM": short, no space, two capitals or a capital and a digit."""
    capitals = sum(c.isupper() for c in text)
    digits = sum(c.isdigit() for c in text)
    return " " not in text and len(text) <= 7 and (capitals >= 2 or (capitals and digits))


def acceptable(term, alternative, all_terms, used):
    low = alternative.lower()
    # An abbreviation is what the speaker said, not a misrecognition of the written-out term.
    if " " in term and is_abbreviation(alternative):
        return False
    if not low or low == term.lower() or low in all_terms or low in used:
        return False
    if len(alternative) > len(term) + 5:
        return False
    if len(term) > len(alternative) + 2 and low in term.lower():
        return False
    if " " not in low and low.isalpha() and is_english(low):
        return False
    if changes_word_into_english(term, alternative):
        return False
    return True


def build(edition, entries, all_terms, report):
    seen = set()
    used = set()
    out = []
    for entry in entries:
        key = entry["term"].lower()
        if key in seen:
            report.append(f"{edition}:{entry['line']}: duplicate term {entry['term']!r} skipped")
            continue
        seen.add(key)
        alternatives = []
        for alt in entry["hand"]:
            if acceptable(entry["term"], alt, all_terms, used):
                alternatives.append(alt)
                used.add(alt.lower())
            else:
                report.append(f"{edition}:{entry['line']}: hand-written {alt!r} dropped")
        if entry["generate"]:
            for alt in generated_alternatives(entry["term"]):
                if len(alternatives) >= MAX_ALTERNATIVES:
                    break
                if acceptable(entry["term"], alt, all_terms, used):
                    alternatives.append(alt)
                    used.add(alt.lower())
        element = {"term": entry["term"], "alternatives": alternatives, "category": edition,
                   "use_in_prompt": entry["prompt"]}
        if entry["specialty"] is not None:
            element["specialty"] = entry["specialty"]
        out.append(element)
    return out


def main():
    sources = {edition: parse_source(edition) for edition in EDITIONS}
    all_terms = {e["term"].lower() for entries in sources.values() for e in entries}
    report = []
    for edition in EDITIONS:
        elements = build(edition, sources[edition], all_terms, report)
        text = json.dumps(elements, ensure_ascii=False, indent=2) + "\n"
        (HERE / f"{edition}.json").write_text(text)
        alternatives = sum(len(e["alternatives"]) for e in elements)
        print(f"{edition}: {len(elements)} terms, {alternatives} alternatives")
    if "-v" in sys.argv:
        print("\n".join(report))


if __name__ == "__main__":
    main()
