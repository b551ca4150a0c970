/*
 * Checks how the two JSON readers treat text that is valid, incomplete or damaged:
 * parse_backup_data for the decrypted content and parse_encrypted_backup for the envelope around
 * it. Small helpers build a complete document around the part under test, so a failure points at
 * that part. Fixed cases pin the wording and position of messages and the values that missing
 * members take. Seeded random edits of valid documents then check that a refusal still comes as
 * one of the known messages, with a position.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <string>

#include "services/backup/backup_read.h"

namespace ferrowhistle::backup {
namespace {

// A payload with every list; `user` replaces the user_data value.
std::string payload(const std::string& user, const std::string& transcriptions = "[]") {
  // Doubled braces are literal ones for fmt. The arguments come in document order, transcriptions
  // before user data, which is the reverse of the parameters.
  return fmt::format(
      R"({{"version":1,"created_at":"2025-01-01T00:00:00+00:00","transcriptions":{},"settings":null,"user_data":{}}})",
      transcriptions, user);
}

// Gives "(read)" when the text was accepted, so a case that should have failed shows up as a wrong
// message and not as access to a missing error.
std::string error_of(const std::string& text) {
  auto read = parse_backup_data(text);
  return read ? std::string("(read)") : read.error();
}

// The members of one complete term without the surrounding braces, so that a test can add further
// members before closing the object.
constexpr const char* kTerm =
    R"("id":"t1","term":"Acme","alternatives":["acme"],"category":"general","use_in_prompt":true,"specialty":"general","created_at":"c")";
// Built the same way for a transcription: adding a second duration_ms after it produces the
// duplicate field case.
constexpr const char* kRecord =
    R"("id":"r1","text":"hello","source":"dictation","duration_ms":5,"audio_length_secs":1.5,"created_at":"c","updated_at":"u","is_favorite":false,"tags":[])";

// Each case breaks one rule in an otherwise acceptable document and expects the message for that
// rule.
TEST(BackupRead, MessagesOfTheRecordRules) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string term = std::string("{") + kTerm + "}";
  // Objects may also be written as arrays, with members taken by position. A term has 9: six
  // values stop with "invalid length 6", and a tenth is reported as trailing characters. For
  // times, 4294967296 is 2^32, one more than a u32 can hold. The first document is 50 characters
  // long, and the missing field is reported at its closing brace, column 50.
  const Case cases[] = {
      {R"({"version":1,"created_at":"x","transcriptions":[]})", "missing field `settings` at line 1 column 50"},
      {payload(
           R"({"dictionary":[{"id":"t1","term":"Acme","alternatives":[],"category":"g","use_in_prompt":true,"created_at":"c"}]})"),
       "missing field `specialty`"},
      {payload(R"({"dictionary":[["t1","Acme",[],"g",true,"general"]]})"),
       "invalid length 6, expected struct DictionaryTerm with 9 elements"},
      {payload(R"({"dictionary":[["t1","Acme",[],"g",true,"general","c",false,"",1]]})"), "trailing characters"},
      {payload(R"({"voice_commands":[[]]})"), "invalid length 1, expected struct VoiceCommand with 6 elements"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[{"type":"Text","text":"a"}]}]})"),
       "unknown variant `Text`, expected one of `text`, `key`, `wait`, `shortcut`"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[{"type":"key","key":"a","times":-1}]}]})"),
       "invalid value: integer `-1`, expected u32"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[{"type":"key","key":"a","times":4294967296}]}]})"),
       "invalid value: integer `4294967296`, expected u32"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[{"type":"key","key":"a","times":2.0}]}]})"),
       "invalid type: floating point `2.0`, expected u32"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[{"key":"a"}]}]})"), "missing field `type`"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[{"type":"text","type":"text","text":"a"}]}]})"),
       "duplicate field `type`"},
      {payload(R"({"voice_commands":[{"phrase":"p","steps":[["wait"]]}]})"),
       "invalid length 1, expected struct variant VoiceCommandStep::Wait with 1 element"},
      {payload(R"({"vocab_sets":[{"name":"a","active":true,"term_count":-1}]})"),
       "invalid value: integer `-1`, expected u64"},
      {payload("{}", std::string("[{") + kRecord + R"(,"duration_ms":2}])"), "duplicate field `duration_ms`"},
      {payload("{}", R"([{"id":"r1","text":"hello","source":"dictation","duration_ms":"1"}])"),
       "invalid type: string \"1\", expected i64"},
      {payload("{}", R"([{"ID":"r1"}])"), "missing field `id`"},
      {payload(
           "{}",
           R"([{"id":"r","text":"t","source":"s","duration_ms":1,"audio_length_secs":1,"created_at":"c","updated_at":"u","is_favorite":1}])"),
       "invalid type: integer `1`, expected a boolean"},
      {payload(R"({"learned_corrections":[[1,"a","b",1]]})"),
       "invalid length 4, expected struct CorrectionCandidate with 7 elements"},
      {payload(
           R"({"learned_corrections":[{"id":1,"original":"a","corrected":"b","occurrence_count":1,"created_at":"c","updated_at":"u"}]})"),
       "missing field `auto_added`"},
      {payload(R"({"packs":[{"id":"p","name":"n","terms":[["a"]]}]})"), "invalid length 1, expected a tuple of size 2"},
      {payload(R"({"packs":[{"id":"p","name":"n","terms":[["a","b","c"]]}]})"), "trailing characters"},
      {payload(R"({"packs":[{"id":"p","name":"n","terms":[{"a":"b"}]}]})"),
       "invalid type: map, expected a tuple of size 2"},
      {payload(R"({"shortcuts":null})"), "invalid type: null, expected a sequence"},
      {payload("{}") + " x", "trailing characters"},
      {payload(R"({"dictionary":[)" + term + ",]}"), "trailing comma"},
      {"[1,\"c\",[]]", "invalid length 3, expected struct BackupData with 5 elements"},
      {"\"x\"", "invalid type: string \"x\", expected struct BackupData"},
  };
  for (const Case& c : cases) {
    const std::string error = error_of(c.text);
    // Most cases give just the start of the message, because the position after it would change
    // with the surrounding document; the next check makes sure there is one.
    EXPECT_TRUE(error.starts_with(c.message)) << c.text << "\n  gave: " << error;
    EXPECT_NE(error.find(" at line "), std::string::npos) << error;
  }
}

// Feeds one document full of accepted irregularities: an unknown nested member, array and object
// forms side by side, a step whose type comes second, and members left out or null.
TEST(BackupRead, DefaultsUnknownKeysAndOtherShapes) {
  auto read = parse_backup_data(payload(
      std::string(R"({"dictionary":[{)") + kTerm +
          R"(,"extra":{"deep":[1,{"x":null}]}},["t2","B",[],"g",false,"s","c"]],)" +
          R"("voice_commands":[{"phrase":"p","steps":[{"text":"a","type":"text","times":3},["key","k"],{"type":"key","key":"a"}]}],)" +
          R"("vocab_sets":[{"name":"a","active":true,"term_count":null},["b",false]],"packs":[{"id":"p","name":"n"}]})",
      R"([{"id":"r","text":"t","source":"s","duration_ms":1,"audio_length_secs":12,"created_at":"c","updated_at":"u","is_favorite":true,"tags":["x"]}])"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->user_data);
  const auto& user = *read->user_data;
  ASSERT_EQ(user.dictionary.size(), 2u);
  EXPECT_FALSE(user.dictionary[0].user_modified);
  // Came as an array of seven values, so the last two members took their defaults. Six would have
  // been refused, since created_at is required.
  EXPECT_EQ(user.dictionary[1].vocab_set, "");
  ASSERT_EQ(user.voice_commands.size(), 1u);
  EXPECT_TRUE(user.voice_commands[0].enabled);
  EXPECT_EQ(user.voice_commands[0].id, "");
  // The stray "times":3 on a text step is ignored like any unknown member.
  EXPECT_EQ(user.voice_commands[0].steps[0], database::VoiceCommandStep(database::TextStep{"a"}));
  // Written as ["key","k"] with no count, which stands for pressing once.
  EXPECT_EQ(user.voice_commands[0].steps[1], database::VoiceCommandStep(database::KeyStep{"k", 1}));
  // A null count reads as no count, not as zero.
  EXPECT_FALSE(user.vocab_sets[0].term_count);
  EXPECT_FALSE(user.vocab_sets[1].active);
  EXPECT_EQ(user.packs[0].edition, "");
  EXPECT_FALSE(user.shortcuts_seeded);
  // The document has the whole number 12, which a floating point member accepts; the reverse, 2.0
  // for times, is refused above.
  EXPECT_DOUBLE_EQ(read->transcriptions[0].audio_length_secs, 12.0);
  EXPECT_EQ(read->transcriptions[0].target_app, "");

  // No user data, null user data, an empty object.
  for (const char* user_value : {"null"}) EXPECT_FALSE(parse_backup_data(payload(user_value))->user_data);
  // The member may also be missing altogether. Version 7 passes as well, so this reader does not
  // judge the version.
  EXPECT_FALSE(parse_backup_data(R"({"version":7,"created_at":"x","transcriptions":[],"settings":{}})")->user_data);
  // An empty object counts as user data that is present, with its lists empty, which is different
  // from null.
  EXPECT_TRUE(parse_backup_data(payload("{}"))->user_data);
}

TEST(BackupRead, PositionsCountLinesAndColumnsFromOne) {
  EXPECT_EQ(error_of("{\n  \"version\": 1,\n  \"version\": 2}"), "duplicate field `version` at line 3 column 12");
}

// Valid envelopes in object and array form, each beside a close variant that must be refused.
TEST(BackupRead, EnvelopeReaderRefusesWhatIsNotAnEnvelope) {
  EXPECT_TRUE(
      parse_encrypted_backup(R"({"version":2,"created_at":"x","nonce":[1,2],"ciphertext":[],"kdf_salt":null})"));
  // 256 is the first number that does not fit in a byte. Its digits stand in columns 40 to 42, and
  // the position names the last of them.
  EXPECT_EQ(parse_encrypted_backup(R"({"version":2,"created_at":"x","nonce":[256],"ciphertext":[]})").error(),
            "invalid value: integer `256`, expected u8 at line 1 column 42");
  EXPECT_TRUE(parse_encrypted_backup(R"({"version":2,"created_at":"x","nonce":[1],"ciphertext":[]})"));
  // Four of six values are enough because the two salts at the end are optional; with three, the
  // ciphertext is missing.
  EXPECT_TRUE(parse_encrypted_backup("[2,\"x\",[1],[2]]"));
  EXPECT_TRUE(parse_encrypted_backup("[2,\"x\",[1]]")
                  .error()
                  .starts_with("invalid length 3, expected struct EncryptedBackup with 6 elements"));
}

// Seeded mutations of valid texts: the readers must never crash and only give their messages.
TEST(BackupRead, MutatedTextsGiveOnlyReaderMessages) {
  // Seed 0 is backup data and seed 1 an envelope. The parity of the round picks the text here and
  // the matching reader below, so the two choices must stay in step.
  const std::string seeds[] = {
      payload(
          std::string(R"({"dictionary":[{)") + kTerm +
              R"(}],"voice_commands":[{"phrase":"p","steps":[{"type":"key","key":"a","times":2},["wait",5]]}],"packs":[{"id":"p","name":"n","terms":[["a","b"]]}],"vocab_sets":[["a",true,3]]})",
          std::string("[{") + kRecord + "}]"),
      R"({"version":2,"created_at":"x","nonce":[1,2,3],"ciphertext":[4,5],"kdf_salt":[6],"password_salt":null})",
  };
  // JSON punctuation, digits, the letters of true, false and null, a control character, and the
  // two bytes of one accented letter, which are picked singly and so can produce broken UTF-8.
  const std::string alphabet = "{}[],:\"\\ 0123456789-.eEtrufalsn\xC3\xA9\x01";
  // The engine's numbers are fixed by the standard and are reduced with %, not with a
  // distribution, so a failing round repeats on other platforms too.
  std::mt19937 random(4711);
  int read_ok = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[round % 2];
    const int edits = 1 + static_cast<int>(random() % 4);
    // Edits can empty the text, and the next line would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          // Takes out one to three bytes; near the end erase simply stops at the last one.
          text.erase(at, 1 + random() % 3);
          break;
        case 1:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        default:
          text[at] = alphabet[random() % alphabet.size()];
      }
    }
    // Accepts a message by its opening words and insists on a position, so an error text from
    // elsewhere, such as a library exception, would stand out.
    const auto check = [&](const std::string& error) {
      static const char* const kStarts[] = {"missing field", "duplicate field", "invalid length",    "invalid type",
                                            "invalid value", "unknown variant", "trailing",          "EOF while",
                                            "expected",      "key must be",     "control character", "invalid",
                                            "lone leading",  "unexpected end",  "recursion limit"};
      bool known = false;
      for (const char* start : kStarts) known = known || error.starts_with(start);
      EXPECT_TRUE(known) << error;
      EXPECT_NE(error.find(" at line "), std::string::npos) << error;
    };
    if (round % 2 == 0) {
      auto read = parse_backup_data(text);
      if (read)
        ++read_ok;
      else
        check(read.error());
    } else {
      auto read = parse_encrypted_backup(text);
      if (read)
        ++read_ok;
      else
        check(read.error());
    }
  }
  // Some edits do no harm, such as a changed letter inside a string. If nothing had been read, the
  // seeds themselves would probably be wrong and the loop would test refusals alone.
  EXPECT_GT(read_ok, 0);
  // Deep nesting is refused, not recursed into.
  EXPECT_TRUE(error_of(payload(R"({"x":)" + std::string(10000, '[') + "}")).starts_with("recursion limit exceeded"));
}

}  // namespace
}  // namespace ferrowhistle::backup
