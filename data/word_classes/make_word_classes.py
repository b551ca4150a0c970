#!/usr/bin/env python3
"""Rebuilds word_classes.txt from WordNet 3.0 as Debian ships it (package wordnet-base).

Only needed when the table is to be refreshed; the build compiles the committed file in.
  usage: make_word_classes.py [wordnet-dir] [english-lexicon]
         (defaults /usr/share/wordnet and ../lexicon/english_lexicon.txt)

Each line is a word, one space and its classes, byte-sorted, so that the program looks words up
by bisecting the compiled-in text without building anything:
  n v a r   noun, verb, adjective, adverb (a base form WordNet lists); in capitals when the class
            is a main use of the word (a quarter or more of the word's tagged senses, or of its
            senses when none is tagged)
  p         a plural noun form (photos, claims)
  s         a verb form in -s (floods)
  d         a past form or participle (flooded, took, broken)
  g         a form in -ing (leaking)
  c         a comparative or superlative (longer, reddest)
  l         the name of a place, of two to four words each written with a capital (green_bay,
            salt_lake_city): WordNet's nouns of locations
Two-word nouns whose second word opens a spoken command (water line, polka dot) and the names of
places are listed with an underscore between the words ("water_line n", "green_bay l").
"""
import collections
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
wordnet = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/wordnet"
lexicon = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "lexicon", "english_lexicon.txt")

# The first words of the spoken marks and breaks, for the two-word nouns they can end.
COMMAND_WORDS = {"line", "dot", "dash", "slash", "hyphen", "period", "colon", "comma", "stop", "mark",
                 "point", "paragraph", "sentence", "quote", "bracket", "sign", "break"}
POS = {"noun": "n", "verb": "v", "adj": "a", "adv": "r"}
SENSE_POS = {"1": "n", "2": "v", "3": "a", "4": "r", "5": "a"}
WORD = re.compile(r"^[a-z][a-z'-]*$")

lemmas = {p: {} for p in POS.values()}  # class -> lemma -> sense count
compounds = set()
for name, p in POS.items():
    with open(os.path.join(wordnet, "index." + name), encoding="latin-1") as f:
        for line in f:
            if line.startswith(" "):
                continue
            fields = line.split()
            lemma, senses = fields[0], int(fields[2])
            if WORD.match(lemma):
                lemmas[p][lemma] = senses
            elif p == "n" and lemma.count("_") == 1:
                first, second = lemma.split("_")
                if second in COMMAND_WORDS and WORD.match(first):
                    compounds.add(lemma)

# Names of places: the nouns of WordNet's lexicographer file of locations (15) whose every word is
# written with a capital ("Green_Bay", "Salt_Lake_City"; not "African_country").
PLACE_PART = re.compile(r"^[A-Z][a-z]+$")
places = set()
with open(os.path.join(wordnet, "data.noun"), encoding="latin-1") as f:
    for line in f:
        if line.startswith(" "):
            continue
        fields = line.split()
        if fields[1] != "15":
            continue
        for i in range(int(fields[3], 16)):
            parts = re.sub(r"\(.*\)$", "", fields[4 + 2 * i]).split("_")
            if 2 <= len(parts) <= 4 and all(PLACE_PART.match(part) for part in parts):
                places.add("_".join(parts).lower())

tagged = collections.defaultdict(lambda: collections.Counter())
with open(os.path.join(wordnet, "cntlist.rev"), encoding="latin-1") as f:
    for line in f:
        key, _, count = line.split()
        lemma, rest = key.split("%", 1)
        tagged[lemma][SENSE_POS[rest[0]]] += int(count)

classes = collections.defaultdict(set)
for word in set().union(*lemmas.values()):
    own = {p: lemmas[p][word] for p in lemmas if word in lemmas[p]}
    counts = {p: tagged[word][p] for p in own}
    weights = counts if sum(counts.values()) > 0 else own
    total = sum(weights.values())
    for p in own:
        classes[word].add(p.upper() if weights[p] * 4 >= total else p)

# Regular inflections, as WordNet's own morphology strips them: (ending, base ending, mark).
NOUN_RULES = [("s", "", "p"), ("ses", "s", "p"), ("xes", "x", "p"), ("zes", "z", "p"), ("ches", "ch", "p"),
              ("shes", "sh", "p"), ("men", "man", "p"), ("ies", "y", "p")]
VERB_RULES = [("s", "", "s"), ("ies", "y", "s"), ("es", "e", "s"), ("es", "", "s"), ("ed", "e", "d"),
              ("ed", "", "d"), ("ied", "y", "d"), ("ing", "e", "g"), ("ing", "", "g")]
ADJ_RULES = [("er", "", "c"), ("est", "", "c"), ("er", "e", "c"), ("est", "e", "c"), ("ier", "y", "c"),
             ("iest", "y", "c")]


def inflect(word, rules, bases):
    found = set()
    for ending, base_ending, mark in rules:
        if not word.endswith(ending) or len(word) <= len(ending) + 1:
            continue
        stem = word[: len(word) - len(ending)]
        base = stem + base_ending
        # "stopped", "running", "bigger": a doubled last consonant.
        undoubled = stem[:-1] if base_ending == "" and len(stem) > 2 and stem[-1] == stem[-2] else None
        if base in bases or (undoubled and undoubled in bases):
            found.add(mark)
    return found


with open(lexicon, encoding="ascii") as f:
    forms = [line.strip() for line in f if line.strip() and not line.startswith("#")]
for word in forms:
    for rules, bases in ((NOUN_RULES, lemmas["n"]), (VERB_RULES, lemmas["v"]), (ADJ_RULES, lemmas["a"])):
        classes_found = inflect(word, rules, bases)
        if classes_found:
            classes[word] |= classes_found

for name, mark in (("noun", "p"), ("verb", "d"), ("adj", "c")):
    with open(os.path.join(wordnet, name + ".exc"), encoding="latin-1") as f:
        for line in f:
            form = line.split()[0]
            if WORD.match(form):
                classes[form].add("g" if mark == "d" and form.endswith("ing") else mark)

for compound in compounds:
    classes[compound].add("n")
for place in places:
    classes[place].add("l")

ORDER = "NnVvAaRrpsdgcl"
try:
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "wordnet-base"], capture_output=True,
                             text=True, check=False).stdout.strip() or "unknown"
except OSError:
    version = "unknown"
lines = sorted(
    (word + " " + "".join(sorted(found, key=ORDER.index))).encode("ascii") for word, found in classes.items())
with open(os.path.join(here, "word_classes.txt"), "wb") as out:
    out.write(b"# Word classes: a word, one space, its classes; byte-sorted, unique. See make_word_classes.py.\n")
    out.write(("# Derived from Debian's wordnet-base %s (WordNet 3.0, Princeton University; see that\n"
               "# package's copyright file for the licence, which allows this use) and the English lexicon.\n"
               % version).encode("ascii"))
    out.write(b"# WordNet 3.0 Copyright 2006 by Princeton University.  All rights reserved.\n")
    for line in lines:
        out.write(line + b"\n")
