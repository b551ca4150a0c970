#!/usr/bin/env python3
"""Rebuilds drug_name_list.txt.

No public drug product file can be fetched where this list is made, so it is derived from three
inputs: the single-word entries of Debian's medical spelling dictionary (package hunspell-en-med,
/usr/share/hunspell/en_med_glut.dic) that end in a common drug-name stem; the names WordNet 3.0
(package wordnet-base, which the word classes come from too) writes with a capital under
"medicine, medication", brand names among them (Advil, Aleve, Aldactone); and named_drugs.txt
(drugs the program's own tables and examples name). Only needed to refresh the list; the build
reads the committed file.

usage: make_drug_names.py [path/to/en_med_glut.dic] [wordnet-dir]
"""
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hunspell/en_med_glut.dic")
WORDNET = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else "/usr/share/wordnet")
# WordNet's synset "medicine, medication, medicament, medicinal drug".
MEDICINE_SYNSET = "03740161"

# Generic-name stems (suffixes); a word must be at least three letters longer than its stem.
STEMS = """
mab ximab zumab umab pril prilat olol alol statin sartan azole conazole nidazole dazole cillin
mycin micin cycline vir navir buvir previr tegravir ciclovir vudine dipine tidine prazole floxacin
oxacin parin zepam azepam zolam triptan gliptin gliflozin glutide glinide glitazone afil penem
bactam setron tinib ciclib parib platin rubicin taxel tecan rabine mustine trexate limus profen
coxib fenac oxicam semide thiazide dronate lukast terol tropium curonium caine oxetine faxine
pramine triptyline apine peridol perazine promazine phenidate thyroxine formin xaban gatran grel
sonide asone olone fungin relin relix prost tadine fenadine barbital pidem plon zodone idone
amfetamine amphetamine fibrate tretinoin lamide
""".split()
PREFIXES = ["cef"]

# Chemical, anatomical and other non-drug words that happen to end in a stem.
NOT_DRUGS = """
acrylamide polyacrylamide alkalamide chealamide thioglycollamide heliotropium iridectropium
iridentropium bullimus imidazole iminazole thiazole pyrazole carbazole triazole pyrazolone
oxazolone pyrrolidone polyvinylpyrrolidone polyvinylpolypyrrolidone polyvinynolidone
streptidine orotidine dihydrolutidine phenetidine anticocaine antihypercholesterol harmalol
benzimidazole dimethylbenzimidazole enylbenzimidazole phenylbenzimidazole aminothiazole
aminonitrothiazole
""".split()
NOT_DRUG_ENDINGS = ("sterol", "histidine")

# Salt and form words of active ingredients: never drug names on their own.
SALT_WORDS = set("""
acetate acetonide besilate besylate bisulfate bitartrate bromide calcium carbonate citrate
cypionate decanoate dihydrochloride dinitrate dipropionate disodium enanthate fumarate furoate
gluconate hcl hydrobromide hydrochloride hyclate lactate magnesium maleate mesylate monohydrate
mononitrate nitrate oxalate palmitate pamoate phosphate potassium propionate sodium succinate
sulfate tartrate tosylate trihydrate valerate xinafoate
""".split())


def stem_words():
    stems = sorted(set(STEMS), key=len, reverse=True)
    words = set()
    for line in SOURCE.read_text(encoding="utf-8").splitlines():
        entry = line.strip().split("/")[0]
        if not re.fullmatch(r"[A-Za-z]{5,28}", entry):
            continue
        word = entry.lower()
        if word in NOT_DRUGS or word.endswith(NOT_DRUG_ENDINGS) or word in SALT_WORDS:
            continue
        if any(word.endswith(s) and len(word) >= len(s) + 3 for s in stems) or any(
            word.startswith(p) and len(word) >= 5 for p in PREFIXES
        ):
            words.add(word)
    return words


def wordnet_words():
    """The single words written with a capital in the synsets under "medicine, medication"."""
    synsets = {}
    with open(WORDNET / "data.noun", encoding="latin-1") as f:
        for line in f:
            if line.startswith(" "):
                continue
            fields = line.split("|")[0].split()
            count = int(fields[3], 16)
            lemmas = [re.sub(r"\(.*\)$", "", fields[4 + 2 * i]) for i in range(count)]
            at = 4 + 2 * count
            pointers = [fields[at + 1 + 4 * j: at + 5 + 4 * j] for j in range(int(fields[at]))]
            # Hyponyms and instances, nouns.
            synsets[fields[0]] = (lemmas, [p[1] for p in pointers if p[0] in ("~", "~i") and p[2] == "n"])
    if MEDICINE_SYNSET not in synsets or "medication" not in synsets[MEDICINE_SYNSET][0]:
        sys.exit(f"{WORDNET}: no synset {MEDICINE_SYNSET} for medicine, medication")
    words, seen, stack = set(), set(), [MEDICINE_SYNSET]
    while stack:
        synset = stack.pop()
        if synset in seen:
            continue
        seen.add(synset)
        lemmas, below = synsets[synset]
        stack += below
        # Acronyms of three letters or fewer (AZT, INH) are no words of the list's length.
        words |= {lemma.lower() for lemma in lemmas if lemma[0].isupper() and re.fullmatch(r"[A-Za-z]{4,28}", lemma)}
    return words


def named_words():
    words = set()
    for line in (HERE / "named_drugs.txt").read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            if not re.fullmatch(r"[a-z]{4,28}", line):
                sys.exit(f"named_drugs.txt: not a lowercase word of 4 to 28 letters: {line!r}")
            words.add(line)
    return words


def package_version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                              capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def main():
    version = package_version("hunspell-en-med")
    words = sorted(stem_words() | wordnet_words() | named_words())
    header = [
        "# Drug-name words: one lowercase word per line (a-z only, 4 to 28 letters), byte-sorted, unique;",
        "# the words of brand and generic drug names. Lines beginning with \"#\" are notes.",
        "# Purpose: dictated drug names are kept as said; the edition dictionary never rewrites one drug",
        "# name into another, and the near-miss snap never changes a word on this list.",
        f"# Source: single-word entries of five letters or more of Debian's hunspell-en-med {version}",
        "# (en_med_glut.dic, GPL-3; OpenMedSpel and MTH-Med-Spel-Chek) that end in a common drug-name",
        "# stem (-mab, -pril, -olol, -statin, -sartan, -azole, -cillin, -mycin, ...; cef-), without salt,",
        "# form and plain chemical words; the single words of four letters or more that WordNet 3.0",
        f"# (Debian's wordnet-base {package_version('wordnet-base')}, Princeton University) writes with a capital under",
        "# \"medicine, medication\", brand names among them (advil, aleve, aldactone); plus named_drugs.txt: the",
        "# brand and generic names that the program's own tables use (for example luvox, versed,",
        "# paracetamol, adrenaline).",
        "# Made by make_drug_names.py; rerun it to refresh.",
    ]
    out = HERE / "drug_name_list.txt"
    out.write_text("\n".join(header + words) + "\n", encoding="utf-8")
    print(f"{out}: {len(words)} words")


if __name__ == "__main__":
    main()
