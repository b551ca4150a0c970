/*
 * Reads the stored records from JSON through a cursor that moves forward over the text. Each
 * record type has a constexpr table pairing its JSON names with functions that read one value into
 * one member, and read_with runs such a table over the value at the cursor. Nested lists name
 * another record's reader in their table, so a whole backup is read by one call that descends
 * through packs, commands and steps. Voice command steps differ: their kind has to be known before
 * a table can be chosen. All readers share the one cursor, so each must leave it just past its own
 * value.
 */
#include "services/database/records_cursor.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "util/json_record.h"

namespace ferrowhistle::database {
namespace {

using json_record::Field;
using json_record::read_list;
using json_record::read_record;
using json_record::RecordNames;

// The member pointer is a template argument, so every use becomes a plain function whose address
// fits in a constexpr table. The quoted words name the expected type for the error message.
template <class R, auto M>
void text(Cursor& cursor, R& record) {
  record.*M = cursor.read_string("a string");
}
template <class R, auto M>
void boolean(Cursor& cursor, R& record) {
  record.*M = cursor.read_bool("a boolean");
}
template <class R, auto M>
void i64(Cursor& cursor, R& record) {
  record.*M = cursor.read_i64("i64");
}
// A number of milliseconds: null, a fraction or an integer beyond 64 bits read as the least
// integer, which every check refuses.
void duration_ms(Cursor& cursor, TranscriptionRecord& record) {
  // Null becomes the least integer instead of an error here, leaving the refusal to the later
  // check of the record.
  if (cursor.take_null()) {
    record.duration_ms = std::numeric_limits<std::int64_t>::min();
    return;
  }
  // Only numbers get the lenient treatment; a string or a boolean fails at once as a wrong type.
  if (cursor.peek() != json_cursor::Kind::Number) cursor.fail_type("i64");
  const double value = cursor.read_f64("i64");
  // The bounds lie just inside the 64-bit range (about 9.22e18), so the cast below cannot
  // overflow, which would be undefined. 1500.0 passes and gives 1500; 1.5 differs from its floor
  // and gives the least integer.
  const bool fits = std::isfinite(value) && value == std::floor(value) && value >= -9.2e18 && value <= 9.2e18;
  record.duration_ms = fits ? static_cast<std::int64_t>(value) : std::numeric_limits<std::int64_t>::min();
}
// Seconds: null (what a page sends for NaN and the infinities) read as NaN, which every check refuses.
void audio_length_secs(Cursor& cursor, TranscriptionRecord& record) {
  record.audio_length_secs = cursor.take_null() ? std::numeric_limits<double>::quiet_NaN() : cursor.read_f64("f64");
}
template <class R, auto M>
void texts(Cursor& cursor, R& record) {
  record.*M = read_list<std::string>(cursor, [](Cursor& c) { return c.read_string("a string"); });
}
// Read is the element's own reader, so a table entry can nest any record that has a function
// taking a cursor.
template <class R, auto M, class T, T (*Read)(Cursor&)>
void list(Cursor& cursor, R& record) {
  record.*M = read_list<T>(cursor, Read);
}

// N is deduced from the table, so tables of different lengths all reach read_record as one span
// type.
template <class R, std::size_t N>
R read_with(Cursor& cursor, const std::array<Field<R>, N>& fields, RecordNames names) {
  return read_record<R>(cursor, std::span<const Field<R>>(fields), names);
}

using T = TranscriptionRecord;
// The two numeric fields have readers of their own because they turn unusable numbers into
// refusable values instead of failing.
constexpr std::array<Field<T>, 10> kTranscriptionFields{{
    {"id", true, text<T, &T::id>},
    {"text", true, text<T, &T::text>},
    {"source", true, text<T, &T::source>},
    {"duration_ms", true, duration_ms},
    {"audio_length_secs", true, audio_length_secs},
    {"created_at", true, text<T, &T::created_at>},
    {"updated_at", true, text<T, &T::updated_at>},
    {"is_favorite", true, boolean<T, &T::is_favorite>},
    {"tags", true, texts<T, &T::tags>},
    {"target_app", false, text<T, &T::target_app>},
}};

using D = DictionaryTerm;
constexpr std::array<Field<D>, 9> kTermFields{{
    {"id", true, text<D, &D::id>},
    {"term", true, text<D, &D::term>},
    {"alternatives", true, texts<D, &D::alternatives>},
    {"category", true, text<D, &D::category>},
    {"use_in_prompt", true, boolean<D, &D::use_in_prompt>},
    {"specialty", true, text<D, &D::specialty>},
    {"created_at", true, text<D, &D::created_at>},
    {"user_modified", false, boolean<D, &D::user_modified>},
    {"vocab_set", false, text<D, &D::vocab_set>},
}};

using P = DeletedPreloadedTerm;
constexpr std::array<Field<P>, 2> kDeletedFields{{
    {"id", true, text<P, &P::id>},
    {"category", true, text<P, &P::category>},
}};

using S = ExpanderSnippet;
constexpr std::array<Field<S>, 8> kSnippetFields{{
    {"id", true, text<S, &S::id>},
    {"trigger", true, text<S, &S::trigger>},
    {"expansion", true, text<S, &S::expansion>},
    {"category", true, text<S, &S::category>},
    {"case_sensitive", true, boolean<S, &S::case_sensitive>},
    {"enabled", true, boolean<S, &S::enabled>},
    {"created_at", true, text<S, &S::created_at>},
    {"spoken_name", false, text<S, &S::spoken_name>},
}};

using Seeded = SeededShortcut;
constexpr std::array<Field<Seeded>, 2> kSeededFields{{
    {"set_name", true, text<Seeded, &Seeded::set_name>},
    {"trigger", true, text<Seeded, &Seeded::trigger>},
}};

using C = CorrectionCandidate;
constexpr std::array<Field<C>, 7> kCorrectionFields{{
    {"id", true, i64<C, &C::id>},
    {"original", true, text<C, &C::original>},
    {"corrected", true, text<C, &C::corrected>},
    {"occurrence_count", true, i64<C, &C::occurrence_count>},
    {"auto_added", true, boolean<C, &C::auto_added>},
    {"created_at", true, text<C, &C::created_at>},
    {"updated_at", true, text<C, &C::updated_at>},
}};

// Null clears the count, meaning not counted; 0 is kept as a real count of no terms.
void term_count(Cursor& cursor, VocabSet& set) {
  if (cursor.take_null()) {
    set.term_count.reset();
  } else {
    set.term_count = cursor.read_u64("u64", std::numeric_limits<std::uint64_t>::max());
  }
}

using V = VocabSet;
constexpr std::array<Field<V>, 3> kVocabSetFields{{
    {"name", true, text<V, &V::name>},
    {"active", true, boolean<V, &V::active>},
    {"term_count", false, term_count},
}};

// The 32-bit maximum goes along as the limit, which is what the narrowing cast relies on. A
// KeyStep starts with times at 1 until this replaces it.
void key_times(Cursor& cursor, KeyStep& step) {
  step.times = static_cast<std::uint32_t>(cursor.read_u64("u32", std::numeric_limits<std::uint32_t>::max()));
}
void wait_ms(Cursor& cursor, WaitStep& step) {
  step.ms = cursor.read_u64("u64", std::numeric_limits<std::uint64_t>::max());
}

constexpr std::array<Field<TextStep>, 1> kTextStepFields{{{"text", true, text<TextStep, &TextStep::text>}}};
constexpr std::array<Field<KeyStep>, 2> kKeyStepFields{{
    {"key", true, text<KeyStep, &KeyStep::key>},
    {"times", false, key_times},
}};
constexpr std::array<Field<WaitStep>, 1> kWaitStepFields{{{"ms", true, wait_ms}}};
constexpr std::array<Field<ShortcutStep>, 1> kShortcutStepFields{
    {{"trigger", true, text<ShortcutStep, &ShortcutStep::trigger>}}};

// Wording for errors only; the kinds themselves are compared in read_kind and read_step_object, so
// a new kind has to be added in all three places.
constexpr std::string_view kStepKinds = "one of `text`, `key`, `wait`, `shortcut`";

// Reads a step's fields by its kind: from the object's held-aside values (object form) or from
// the rest of the array.
struct StepReader {
  Cursor& cursor;
  bool object_form;
  // Array form only: the state next_element keeps between elements. read_step has already used it
  // to take the kind, and the remaining fields continue from there.
  bool first = false;

  // Fills a fresh step of the chosen type and returns it as the variant. short_array is the text
  // for an array that ends too early.
  template <class Step, std::size_t N>
  VoiceCommandStep read(const std::array<Field<Step>, N>& fields, std::string_view short_array) {
    Step step{};
    if (object_form) {
      json_record::read_object_fields(cursor, step, std::span<const Field<Step>>(fields));
    } else {
      // The 1 counts the element already taken, the kind: in ["key", "enter", 3] the table's
      // fields begin at "enter", and 3 is times.
      json_record::read_array_fields(cursor, step, std::span<const Field<Step>>(fields), short_array, first, 1);
    }
    return step;
  }

  VoiceCommandStep read_kind(const std::string& kind) {
    if (kind == "text") return read(kTextStepFields, "struct variant VoiceCommandStep::Text with 1 element");
    if (kind == "key") return read(kKeyStepFields, "struct variant VoiceCommandStep::Key with 2 elements");
    if (kind == "wait") return read(kWaitStepFields, "struct variant VoiceCommandStep::Wait with 1 element");
    if (kind == "shortcut") {
      return read(kShortcutStepFields, "struct variant VoiceCommandStep::Shortcut with 1 element");
    }
    // fail does not return, which is why no value follows it.
    cursor.fail(fmt::format("unknown variant `{}`, expected {}", kind, kStepKinds));
  }
};

// The object form: `type` may come anywhere, so the other members are rebuilt as an object of
// their own and read once the kind is known.
VoiceCommandStep read_step_object(Cursor& cursor) {
  // read_step has just taken the opening brace, so this is the position right after it.
  const std::size_t start = cursor.position();
  std::optional<std::string> kind;
  std::optional<std::size_t> kind_at;
  bool first = true;
  std::string key;
  // First pass: walks every member to find the kind and skips the other values unread. In {"ms":
  // 250, "type": "wait"} the 250 is passed over here and read in the second pass.
  while (cursor.next_member(first, key)) {
    if (key != "type") {
      cursor.skip_value();
      continue;
    }
    if (kind) cursor.fail("duplicate field `type`");
    // Kept from before the value is read, so that an unknown kind can be reported there.
    kind_at = cursor.position();
    kind = cursor.read_string("variant identifier");
  }
  if (!kind) cursor.fail("missing field `type`");
  const std::size_t end = cursor.position();
  // Checked before the second pass, so the failure is raised with the cursor back at the kind's
  // value, not at the end of the object.
  if (*kind != "text" && *kind != "key" && *kind != "wait" && *kind != "shortcut") {
    cursor.seek(*kind_at);
    cursor.fail(fmt::format("unknown variant `{}`, expected {}", *kind, kStepKinds));
  }
  // Second pass over the same object: `type` is one more unknown key to the kind's fields.
  cursor.seek(start - 1);
  // Takes the same brace again, since start - 1 is its position. This holds only while open_object
  // stops directly after the brace.
  cursor.open_object();
  StepReader reader{cursor, true};
  VoiceCommandStep step = reader.read_kind(*kind);
  // Returns to where the first pass stopped, so the caller goes on after the object wherever the
  // second pass ended.
  cursor.seek(end);
  return step;
}

}  // namespace

TranscriptionRecord read_transcription(Cursor& cursor) {
  // The first text names the expected type, the second the full length; the number in it is
  // written by hand and has to follow the table's size.
  return read_with(cursor, kTranscriptionFields,
                   {"struct TranscriptionRecord", "struct TranscriptionRecord with 10 elements"});
}

DictionaryTerm read_dictionary_term(Cursor& cursor) {
  return read_with(cursor, kTermFields, {"struct DictionaryTerm", "struct DictionaryTerm with 9 elements"});
}

DeletedPreloadedTerm read_deleted_term(Cursor& cursor) {
  return read_with(cursor, kDeletedFields,
                   {"struct DeletedPreloadedTerm", "struct DeletedPreloadedTerm with 2 elements"});
}

ExpanderSnippet read_snippet(Cursor& cursor) {
  return read_with(cursor, kSnippetFields, {"struct ExpanderSnippet", "struct ExpanderSnippet with 8 elements"});
}

SeededShortcut read_seeded_shortcut(Cursor& cursor) {
  return read_with(cursor, kSeededFields, {"struct SeededShortcut", "struct SeededShortcut with 2 elements"});
}

CorrectionCandidate read_correction(Cursor& cursor) {
  return read_with(cursor, kCorrectionFields,
                   {"struct CorrectionCandidate", "struct CorrectionCandidate with 7 elements"});
}

VocabSet read_vocab_set(Cursor& cursor) {
  return read_with(cursor, kVocabSetFields, {"struct VocabSet", "struct VocabSet with 3 elements"});
}

// Accepts a step as an object with a type member or as an array that starts with the kind;
// anything else is a type error.
VoiceCommandStep read_step(Cursor& cursor) {
  if (cursor.open_object()) return read_step_object(cursor);
  if (!cursor.open_array()) cursor.fail_type("internally tagged enum VoiceCommandStep");
  StepReader reader{cursor, false, true};
  // An empty array has no kind, so it gets the same message as an object without type.
  if (!cursor.next_element(reader.first)) cursor.fail("missing field `type`");
  const std::string kind = cursor.read_string("variant identifier");
  return reader.read_kind(kind);
}

namespace {

using VC = VoiceCommand;
// The steps go through read_step, so one command may mix object and array steps.
constexpr std::array<Field<VC>, 6> kVoiceCommandFields{{
    {"id", false, text<VC, &VC::id>},
    {"phrase", true, text<VC, &VC::phrase>},
    {"steps", true, list<VC, &VC::steps, VoiceCommandStep, read_step>},
    {"enabled", false, boolean<VC, &VC::enabled>},
    {"created_at", false, text<VC, &VC::created_at>},
    {"updated_at", false, text<VC, &VC::updated_at>},
}};

// Reads exactly two strings, a term and its vocab_set, as in ["stent", "cardio"]. One flag runs
// through all three next_element calls; the last one has to find the end of the array, so a third
// element fails.
std::pair<std::string, std::string> read_term_pair(Cursor& cursor) {
  if (!cursor.open_array()) cursor.fail_type("a tuple of size 2");
  std::pair<std::string, std::string> pair;
  bool first = true;
  if (!cursor.next_element(first)) cursor.fail("invalid length 0, expected a tuple of size 2");
  pair.first = cursor.read_string("a string");
  if (!cursor.next_element(first)) cursor.fail("invalid length 1, expected a tuple of size 2");
  pair.second = cursor.read_string("a string");
  if (cursor.next_element(first)) cursor.fail("trailing characters");
  return pair;
}

void pack_terms(Cursor& cursor, BackupPack& pack) {
  pack.terms = read_list<std::pair<std::string, std::string>>(cursor, read_term_pair);
}

using B = BackupPack;
// The first six members belong to PackHeader; their pointers work on a BackupPack because it
// derives from it.
constexpr std::array<Field<B>, 8> kPackFields{{
    {"id", true, text<B, &B::id>},
    {"name", true, text<B, &B::name>},
    {"edition", false, text<B, &B::edition>},
    {"sets", false, texts<B, &B::sets>},
    {"created_at", false, text<B, &B::created_at>},
    {"imported_at", false, text<B, &B::imported_at>},
    {"terms", false, pack_terms},
    {"shortcuts", false, texts<B, &B::shortcuts>},
}};

// Assigning the list sets the optional even when the list is empty, so [] stays distinct from a
// backup that holds no such list.
void seeded_list(Cursor& cursor, BackupUserData& data) {
  data.shortcuts_seeded = read_list<SeededShortcut>(cursor, read_seeded_shortcut);
}

using U = BackupUserData;
// read_voice_command and read_backup_pack are defined further down; the table needs only their
// declarations, as it stores functions that call them.
constexpr std::array<Field<U>, 8> kUserDataFields{{
    {"dictionary", false, list<U, &U::dictionary, DictionaryTerm, read_dictionary_term>},
    {"dictionary_deleted", false, list<U, &U::dictionary_deleted, DeletedPreloadedTerm, read_deleted_term>},
    {"shortcuts", false, list<U, &U::shortcuts, ExpanderSnippet, read_snippet>},
    {"shortcuts_seeded", false, seeded_list},
    {"learned_corrections", false, list<U, &U::learned_corrections, CorrectionCandidate, read_correction>},
    {"vocab_sets", false, list<U, &U::vocab_sets, VocabSet, read_vocab_set>},
    {"voice_commands", false, list<U, &U::voice_commands, VoiceCommand, read_voice_command>},
    {"packs", false, list<U, &U::packs, BackupPack, read_backup_pack>},
}};

}  // namespace

VoiceCommand read_voice_command(Cursor& cursor) {
  return read_with(cursor, kVoiceCommandFields, {"struct VoiceCommand", "struct VoiceCommand with 6 elements"});
}

BackupPack read_backup_pack(Cursor& cursor) {
  return read_with(cursor, kPackFields, {"struct BackupPack", "struct BackupPack with 8 elements"});
}

BackupUserData read_backup_user_data(Cursor& cursor) {
  return read_with(cursor, kUserDataFields, {"struct BackupUserData", "struct BackupUserData with 8 elements"});
}

}  // namespace ferrowhistle::database
