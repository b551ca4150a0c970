// The pack file: exact layout, reading back, limits at their boundaries and every refusal.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "services/packs/pack_file.h"

namespace ferrowhistle::packs {
namespace {

// The values cover what the writer must treat with care: quotes, a tab, a newline, a control
// character, a non-ASCII letter, an empty list and both values of each kind of flag across the
// terms. command_count keeps its default because the written layout has no commands member.
PackFile fixture_pack() {
  PackFile pack;
  pack.id = "team-Cardio-1";
  pack.name = "Cardiology";
  pack.edition = "healthcare";
  pack.created_at = "2025-03-04T10:15:30.250+00:00";
  pack.sets = {{"Heart \"words\"", {{"stent", {"stint", "a/b"}, "healthcare", true}, {"é\tx", {}, "general", false}}}};
  pack.shortcuts = {{"/sig", "Line\nTwo\x01", "Sign-offs", false, "signature"}};
  return pack;
}

constexpr std::string_view kGolden = R"({
  "format": "ferrowhistle-pack",
  "version": 1,
  "id": "team-Cardio-1",
  "name": "Cardiology",
  "edition": "healthcare",
  "created_at": "2025-03-04T10:15:30.250+00:00",
  "sets": [
    {
      "name": "Heart \"words\"",
      "terms": [
        {
          "term": "stent",
          "alternatives": [
            "stint",
            "a/b"
          ],
          "category": "healthcare",
          "use_in_prompt": true
        },
        {
          "term": "é\tx",
          "alternatives": [],
          "category": "general",
          "use_in_prompt": false
        }
      ]
    }
  ],
  "shortcuts": [
    {
      "trigger": "/sig",
      "expansion": "Line\nTwo\u0001",
      "category": "Sign-offs",
      "case_sensitive": false,
      "spoken_name": "signature"
    }
  ]
})";

// The comparison with the literal fixes the file format; reading back alone would also pass if
// writer and reader changed together.
TEST(PackFile, WritesTheExactLayoutAndReadsItBackEqual) {
  const auto bytes = write_pack_json(fixture_pack());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, kGolden);
  const auto read = parse_pack(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, fixture_pack());
}

// Members are spliced in right after the name, so a non-empty argument must begin with a comma.
// Doubled braces are fmt's way to write one literal brace.
std::string pack_text(std::string_view members) {
  return fmt::format(R"({{"format":"ferrowhistle-pack","version":1,"name":"P"{}}})", members);
}

// Puts commas only between items, since a trailing one would make the JSON invalid and hide the
// limit under test.
std::string repeated(std::string_view item, std::size_t count) {
  std::string out;
  for (std::size_t index = 0; index < count; ++index) out += (index ? "," : "") + std::string(item);
  return out;
}

// Turns both outcomes into one string, so an unexpected success shows up as "accepted" in a failed
// comparison.
std::string refusal(std::string_view bytes) {
  const auto read = parse_pack(bytes);
  return read ? std::string("accepted") : read.error();
}

TEST(PackFile, RefusesWithTheMessageOfTheFirstFailingCheck) {
  // Sets of 400 terms reach the total limit without passing the limit on sets: 50 x 400 = 20,000.
  // The refused case below uses 49 x 400 + 401 = 20,001, still in 50 sets.
  const std::string set_of_400 = fmt::format(R"({{"name":"s","terms":[{}]}})", repeated(R"(["t"])", 400));
  // Records may be objects or positional lists: ["t","x"] is a trigger and an expansion, and
  // ["s",[["t",null]]] is a set whose term has null alternatives. The version must be a whole
  // number, so 1.0 and "1" count as no valid version, while 2 gets the sentence about a newer app.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "This file is not a Ferrowhistle pack (it is not valid JSON)."},
      {pack_text("") + " x", "This file is not a Ferrowhistle pack (it is not valid JSON)."},
      {"{\"format\":\"ferrowhistle-pack\",\"version\":1,\"name\":\"\xC3\"}",
       "This file is not a Ferrowhistle pack (it is not valid JSON)."},
      {"[]", "This file is not a Ferrowhistle pack."},
      {R"({"format":"Ferrowhistle-Pack","version":1,"name":"P"})", "This file is not a Ferrowhistle pack."},
      {R"({"format":"ferrowhistle-pack","version":2,"name":"P"})",
       "This pack was made by a newer version of Ferrowhistle. Update the app to import it."},
      {R"({"format":"ferrowhistle-pack","name":"P"})", "This pack file is damaged (it has no valid version)."},
      {R"({"format":"ferrowhistle-pack","version":1.0,"name":"P"})",
       "This pack file is damaged (it has no valid version)."},
      {R"({"format":"ferrowhistle-pack","version":"1","name":"P"})",
       "This pack file is damaged (it has no valid version)."},
      {R"({"format":"ferrowhistle-pack","version":0,"name":"P"})",
       "This pack file is damaged (it has no valid version)."},
      {pack_text(R"(,"shortcuts":[{"expansion":"x"}])"), "This pack file is damaged (missing field `trigger`)."},
      {R"({"format":"ferrowhistle-pack","version":1})", "This pack file is damaged (missing field `name`)."},
      {pack_text(R"(,"sets":[["s",[["t",null]]]])"),
       "This pack file is damaged (invalid type: null, expected a list of strings for `alternatives`)."},
      {pack_text(R"(,"sets":[{"name":"s","terms":[{"term":"t","use_in_prompt":1}]}])"),
       "This pack file is damaged (invalid type: a number, expected a boolean for `use_in_prompt`)."},
      {pack_text(R"(,"sets":[[]])"), "This pack file is damaged (missing field `name`)."},
      {R"({"format":"ferrowhistle-pack","version":1,"name":" \t "})", "Give the pack a name."},
      {R"({"format":"ferrowhistle-pack","version":1,"name":"a\u0007b"})",
       "Pack names cannot contain control characters."},
      {pack_text(fmt::format(R"(,"sets":[{}])", repeated(R"(["s"])", 51))),
       "This pack has too many vocabulary sets (up to 50)."},
      {pack_text(fmt::format(R"(,"sets":[{},{{"name":"s","terms":[{}]}}])", repeated(set_of_400, 49),
                             repeated(R"(["t"])", 401))),
       "This pack has too many terms (up to 20,000)."},
      {pack_text(fmt::format(R"(,"shortcuts":[{}])", repeated(R"(["t","x"])", 2001))),
       "This pack has too many shortcuts (up to 2000)."},
      {pack_text(fmt::format(R"(,"commands":[{}])", repeated("0", 501))), "This pack has too many voice commands."},
  };
  // Only the first 120 bytes go into a failure message, because the limit cases run to thousands
  // of records.
  for (const auto& [bytes, message] : cases) EXPECT_EQ(refusal(bytes), message) << bytes.substr(0, 120);
}

// Counterpart to the refusals above: 50 sets, 20,000 terms, 2000 shortcuts and 500 commands pass,
// so each limit is inclusive.
TEST(PackFile, AcceptsEveryLimitExactly) {
  const std::string set_of_400 = fmt::format(R"({{"name":"s","terms":[{}]}})", repeated(R"(["t"])", 400));
  EXPECT_EQ(refusal(pack_text(fmt::format(R"(,"sets":[{}])", repeated(set_of_400, 50)))), "accepted");
  EXPECT_EQ(refusal(pack_text(fmt::format(R"(,"shortcuts":[{}])", repeated(R"(["t","x"])", 2000)))), "accepted");
  // Plain zeros are enough here, since commands are counted without being read as records.
  EXPECT_EQ(refusal(pack_text(fmt::format(R"(,"commands":[{}])", repeated("0", 500)))), "accepted");
  EXPECT_EQ(refusal(fmt::format(R"({{"format":"ferrowhistle-pack","version":1,"name":"{}"}})", std::string(60, 'n'))),
            "accepted");
  EXPECT_EQ(refusal(fmt::format(R"({{"format":"ferrowhistle-pack","version":1,"name":"{}"}})", std::string(61, 'n'))),
            "Pack names can be up to 60 characters.");
}

// A valid pack padded with trailing spaces to exactly size bytes.
std::string padded_pack(std::size_t size) {
  // JSON allows white space after the document, so padding changes the size and nothing else.
  // resize would also cut a longer text, so size must be at least the length of the minimal pack.
  std::string bytes = pack_text("");
  bytes.resize(size, ' ');
  return bytes;
}

// 2,097,152 is 2 x 1024 x 1024. One byte more is reported as 3 MB because the size is rounded up;
// rounding down would give a refusal that says 2 MB is over 2 MB.
TEST(PackFile, SizeLimitCountsEveryByte) {
  EXPECT_EQ(refusal(padded_pack(2'097'152)), "accepted");
  EXPECT_EQ(refusal(padded_pack(2'097'153)), "This pack is too large (3 MB). Packs can be up to 2 MB.");
  // The byte-order mark counts toward the limit.
  EXPECT_EQ(refusal("\xEF\xBB\xBF" + padded_pack(2'097'150)),
            "This pack is too large (3 MB). Packs can be up to 2 MB.");
}

TEST(PackFile, ReplacesUnusableIdsByTheDigestOfTheBytes) {
  // An id with an underscore, an empty id and no id at all are handled alike: each is replaced by
  // 32 lowercase hex digits.
  for (std::string_view id : {R"(,"id":"a_b")", R"(,"id":"")", ""}) {
    const std::string bytes = pack_text(id);
    const auto plain = parse_pack(bytes);
    const auto with_bom = parse_pack("\xEF\xBB\xBF" + bytes);
    ASSERT_TRUE(plain && with_bom);
    EXPECT_EQ(plain->id.size(), 32u);
    EXPECT_EQ(plain->id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The same bytes must give the same id each time, since a pack's id is what ties a later
    // import to the earlier copy.
    EXPECT_EQ(parse_pack(bytes)->id, plain->id);
    EXPECT_NE(with_bom->id, plain->id);  // the mark is part of the digested bytes
    // With the ids made equal, the packs must match in full, so the mark affects nothing but the
    // digest.
    auto same = *with_bom;
    same.id = plain->id;
    EXPECT_EQ(same, *plain);
  }
  // 65 characters is too long, and the resulting length of 32 shows that the id was replaced
  // rather than cut. The next check shows that a usable id keeps its upper case.
  EXPECT_EQ(parse_pack(pack_text(fmt::format(R"(,"id":"{}")", std::string(65, 'a'))))->id.size(), 32u);
  EXPECT_EQ(parse_pack(pack_text(R"(,"id":"AB-12")"))->id, "AB-12");
}

// When a key is repeated the last value wins, so "x" gives way to "Team Words". Unknown keys are
// skipped and missing optional fields get their defaults.
TEST(PackFile, NormalisesNameEditionAndKeepsRecordsAsWritten) {
  const auto read = parse_pack(
      R"({"format":"ferrowhistle-pack","version":1,"name":"x","name":"  Team \t\t Words ","edition":" Legal ",)"
      R"("extra":1,"sets":[{"name":" S ","terms":[{"term":" T ","category":" MEDICAL ","x":0}]}],)"
      R"("shortcuts":[{"trigger":"t","expansion":"e"}],"commands":[1,"a",{}]})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->name, "Team Words");
  EXPECT_EQ(read->edition, "legal");
  // Only the pack's name and edition are tidied on reading. Set names, terms and categories keep
  // their spaces and case, so code that uses them must normalise them itself.
  EXPECT_EQ(read->sets[0].name, " S ");
  EXPECT_EQ(read->sets[0].terms[0], (PackTerm{" T ", {}, " MEDICAL ", true}));
  EXPECT_EQ(read->shortcuts[0], (PackShortcut{"t", "e", "general", true, ""}));
  EXPECT_EQ(read->command_count, 3u);
  // An unknown edition becomes empty. "medical" is accepted as a category name but not as an
  // edition.
  EXPECT_EQ(parse_pack(pack_text(R"(,"edition":"medical")"))->edition, "");
}

// Case and outer spaces are ignored, "medical" maps to "healthcare", and an unknown category falls
// back to "general" instead of failing.
TEST(PackFile, NormalisesCategories) {
  EXPECT_EQ(normalize_pack_category(" Medical "), "healthcare");
  EXPECT_EQ(normalize_pack_category(" LEGAL "), "legal");
  EXPECT_EQ(normalize_pack_category("slang"), "general");
  EXPECT_EQ(group_thousands(20000), "20,000");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1234567), "1,234,567");
}

// The empty set is dropped without an error as long as something else remains; with nothing left
// the build is refused. Unlike the reader, the builder normalises categories, so "Medical" is
// stored as "healthcare".
TEST(PackFile, BuildLeavesOutEmptySetsAndNeedsSomething) {
  database::DictionaryTerm term;
  term.term = "stent";
  term.category = "Medical";
  const auto built = build_pack_file(" My  Pack ", "insurance", {{"empty", {}}, {"Heart", {term}}}, {});
  ASSERT_TRUE(built);
  EXPECT_EQ(built->name, "My Pack");
  ASSERT_EQ(built->sets.size(), 1u);
  EXPECT_EQ(built->sets[0].terms[0].category, "healthcare");
  // The generated id must be one that parse_pack keeps; at 36 characters it is well short of the
  // 65 that get replaced.
  EXPECT_EQ(built->id.size(), 36u);
  EXPECT_EQ(build_pack_file("P", "", {{"empty", {}}}, {}).error(),
            "Choose at least one set with terms, or a shortcut.");
}

// The writer applies the reader's limits and adds advice on what to leave out, so an export cannot
// produce a file that a later import would refuse for its size or counts.
TEST(PackFile, WriterRefusesAPackThatWouldNotReadBack) {
  PackFile pack = fixture_pack();
  pack.shortcuts.assign(2001, {"t", "x", "general", true, ""});
  EXPECT_EQ(write_pack_json(pack).error(),
            "This pack has too many shortcuts (up to 2000). Choose fewer sets or shortcuts.");
  // Replaces the 2001 shortcuts, so only the size can fail now: the expansion alone is 2,848 bytes
  // over the limit.
  pack.shortcuts.assign(1, {"t", std::string(2'100'000, 'x'), "general", true, ""});
  EXPECT_EQ(write_pack_json(pack).error(),
            "This pack is too large (3 MB). Packs can be up to 2 MB. Choose fewer sets or shortcuts.");
}

// Mutated and random documents: the reader never crashes and answers only its own sentences.
TEST(PackFile, FuzzedInputGetsOnlyTheReadersMessages) {
  const std::string seed = std::string(kGolden);
  // The fixed seed makes each run produce the same documents, so a failure can be repeated.
  std::mt19937 random(20261213);
  // JSON punctuation, digits, letters of the literals, and single bytes of the byte-order mark and
  // of é. Edits therefore stay close to JSON and get past the first syntax checks, and some break
  // the UTF-8.
  const std::string alphabet = "{}[]\":,0123456789.-eE truefalsn\\u\xEF\xBB\xBF\xC3\xA9";
  // Compares beginnings only, because several sentences go on with a field name, a limit or a
  // size.
  auto known = [](const std::string& message) {
    for (std::string_view prefix :
         {"This file is not a Ferrowhistle pack", "This pack was made by a newer", "This pack file is damaged (",
          "Give the pack a name.", "Pack names ", "This pack has too many", "This pack is too large"}) {
      if (message.starts_with(prefix)) return true;
    }
    return false;
  };
  for (int round = 0; round < 3000; ++round) {
    // Each round starts again from the intact pack, so damage does not build up beyond the one to
    // six edits of that round.
    std::string bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int edit = 0; edit < edits; ++edit) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          // Removes one to eight bytes; erase stops at the end of the string when fewer remain.
          bytes.erase(at, 1 + random() % 8);
          break;
        default:
          bytes.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
      }
      // Keeps the string non-empty, since the next edit takes a remainder by its size and a
      // remainder by zero is undefined.
      if (bytes.empty()) bytes = "{";
    }
    const auto read = parse_pack(bytes);
    // Success is no failure here: an edit inside a string value can leave a valid pack.
    if (!read) {
      EXPECT_TRUE(known(read.error())) << read.error();
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::packs
