#!/usr/bin/python3
"""Rebuilds first_names.txt, the given names that the case repair and spelling mode recognise.

Only needed when the list is to be refreshed; the build reads the committed file. Sources are two
Debian packages: scowl (english-proper-names.50: the proper names common enough for a typical
dictionary, which mix given names with surnames, places and brands) and python3-fake-factory (the
given-name tables of its person providers, US ones weighted by the Social Security name counts).

    apt-get install scowl python3-fake-factory
    /usr/bin/python3 make_first_names.py

Selection, all compared in lower case:
  1. every given name of the US and British tables;
  2. the given names of the French, German, Italian, Spanish, Dutch and Polish tables that scowl
     also lists as a proper name (the ones an English speaker is likely to dictate);
  3. the short given names and nicknames (at most four letters) of the full English table that
     scowl lists and that are not also a common US surname;
  4. the names in EXTRA below;
then the words in DROP go: ordinary words whose everyday sense would win in dictation, the
words of spoken commands, and abbreviations and surnames that the tables carry as given names.
Output: one name per line, byte-sorted, unique.
"""
import importlib
import os
import re

SCOWL = "/usr/share/dict/scowl/english-proper-names.50"

EXTRA = """
adlai ahmet al alain alastair jones wilmer wilson win winnie winston wolf wolfgang woody
jean-pierre jean-christophe jean-paul jean-luc jean-claude jean-marc jean-louis jean-marie
anne-marie marie-claire mary-jane
mohammed muhammad mohamed ali fatima aisha omar hassan yusuf ibrahim mustafa mehmet
raj priya anil sanjay rahul deepak sunil vijay ravi arjun
wei li chen jun hiroshi yuki kenji akira
olga ivan dmitri sergei natasha svetlana
siobhan niamh aoife sinead seamus declan eoin ciaran
agnes abraham bernadette cecilia
""".split()

DROP = """
brain branch case chance colon dot ham rush urban forest golden love cannon marsh pate levy hays
madden shepherd earnest jarred curt coy lacy kit candy brandy ginger ivory crystal jewel cherry
dusty rusty misty rocky bud buddy cliff rod lance miles tanner tangerine
comma period cap caps spell insert dash quote line new next all that
wm robt jame alighieri moreno silva lott luce nieves tosca indy
""".split()


def given_names(locale):
    provider = importlib.import_module("faker.providers.person." + locale).Provider
    names = set()
    for table in ("first_names", "first_names_male", "first_names_female"):
        names |= {name.lower() for name in getattr(provider, table, ())}
    return names


def surnames(locale):
    provider = importlib.import_module("faker.providers.person." + locale).Provider
    return {name.lower() for name in getattr(provider, "last_names", ())}


def main():
    with open(SCOWL, encoding="latin-1") as f:
        scowl = {line.strip().lower() for line in f if re.fullmatch(r"[A-Z][a-z]+", line.strip())}
    names = given_names("en_US") | given_names("en_GB")
    for locale in ("fr_FR", "de_DE", "it_IT", "es_ES", "nl_NL", "pl_PL"):
        names |= given_names(locale) & scowl
    common_surnames = surnames("en_US") | surnames("en")
    names |= {n for n in given_names("en") & scowl if len(n) <= 4 and n not in common_surnames}
    names |= set(EXTRA)
    names -= set(DROP)
    names = sorted(n for n in names if re.fullmatch(r"[a-z]+(-[a-z]+)*", n))
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "first_names.txt"), "w", encoding="utf-8") as out:
        out.write("".join(n + "\n" for n in names))
    print(len(names), "names")


if __name__ == "__main__":
    main()
