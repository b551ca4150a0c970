/*
 * Describes, as compile-time constants, the JSON shapes that command families share. Tables of
 * named fields are wrapped as named records, and records are combined into lists, nullable types
 * and one union. Each piece has to stand above the tables that use it, because a constant
 * expression needs the finished value. Being inline, the constants can be included by several
 * source files and remain one object each. Nullability belongs to the type while a trailing true
 * belongs to the field, so a field can have either, both or neither.
 */
#pragma once
// The records commands answer with or take, each named once; the pages' interfaces of the same
// names are generated from these.
#include "commands/command_decl.h"
#include "services/database/records.h"

namespace ferrowhistle::commands::records {

using namespace types;

inline constexpr Type nullable_text = nullable(text);
// A nullable flag has three values for the pages to handle: true, false and null.
inline constexpr Type nullable_flag = nullable(flag);
inline constexpr Type nullable_integer = nullable(integer);
inline constexpr Type nullable_number = nullable(number);
inline constexpr Type text_list = list_of(text);
// Null and an empty list are different answers here, so a reader has to handle both.
inline constexpr Type nullable_text_list = nullable(text_list);

// ---- Transcriptions ----

inline constexpr Field kTranscriptionRecord[] = {
    {"id", text},
    {"text", text},
    {"source", text},
    {"duration_ms", integer},
    {"audio_length_secs", number},
    {"created_at", text},
    {"updated_at", text},
    {"is_favorite", flag},
    {"tags", text_list},
    {"target_app", text},
};
// The quoted name becomes the pages' interface name, so changing it renames a type in the page
// code as well.
inline constexpr Type transcription_record = record("TranscriptionRecord", kTranscriptionRecord);

// The speaker is given as a number, not as a name.
inline constexpr Field kSpeakerSegment[] = {{"speaker", integer}, {"text", text}};
inline constexpr Type speaker_segment = record("SpeakerSegment", kSpeakerSegment);
inline constexpr Type speaker_segments = list_of(speaker_segment);
inline constexpr Type nullable_speaker_segments = nullable(speaker_segments);

// The first six fields also occur in TranscriptionRecord; the five after them are all nullable and
// carry the trailing true. Units differ between the two lengths: duration_ms is a whole number,
// while audio_length_secs may have a fraction, so 2.5 seconds of audio is 2.5 there.
inline constexpr Field kTranscriptionResult[] = {
    {"id", text},
    {"text", text},
    {"duration_ms", integer},
    {"audio_length_secs", number},
    {"created_at", text},
    {"source", text},
    {"speaker_segments", nullable_speaker_segments, true},
    {"speaker_label_warning", nullable_text, true},
    {"scratch_command", nullable_flag, true},
    {"voice_command", nullable_text, true},
    {"spelled_words", nullable_text_list, true},
};
inline constexpr Type transcription_result = record("TranscriptionResult", kTranscriptionResult);

// The model file the engine needs, where it goes, and whether one it can start with is there.
inline constexpr Field kSpeechModelStatus[] = {
    {"file_name", text}, {"size_bytes", integer}, {"download_url", nullable_text}, {"sha256", nullable_text},
    {"folder", text},    {"found", flag},         {"problem", nullable_text}};
// The address and the checksum may be null, while the file name, size and folder are always given.
inline constexpr Type speech_model_status = record("SpeechModelStatus", kSpeechModelStatus);

// How long a take waits for its text with the engine loaded now: the warm-up's time until a take
// was measured (measured_takes 0), then the takes' average.
inline constexpr Field kEngineSpeed[] = {
    {"backend", nullable_text}, {"take_ms", nullable_integer}, {"measured_takes", integer}};
// take_ms may be null but measured_takes may not, so the count can be read first to tell which
// kind of time take_ms holds.
inline constexpr Type engine_speed = record("EngineSpeed", kEngineSpeed);

// ---- Dictionary ----

inline constexpr Type dictionary_term = database::kDictionaryTermPageType;

// Only specialty carries the trailing true here, whereas ImportTermInput sets it on everything but
// the term. The last fields differ as well: specialty here, vocab_set there.
inline constexpr Field kBatchTermInput[] = {{"term", text},
                                            {"alternatives", text_list},
                                            {"category", text},
                                            {"use_in_prompt", flag},
                                            {"specialty", text, true}};
inline constexpr Type batch_term_input = record("BatchTermInput", kBatchTermInput);

inline constexpr Field kImportTermInput[] = {{"term", text},
                                             {"alternatives", text_list, true},
                                             {"category", text, true},
                                             {"use_in_prompt", flag, true},
                                             {"vocab_set", text, true}};
inline constexpr Type import_term_input = record("ImportTermInput", kImportTermInput);

inline constexpr Field kVocabSet[] = {{"name", text}, {"active", flag}, {"term_count", integer}};
inline constexpr Type vocab_set = record("VocabSet", kVocabSet);

inline constexpr Field kTermMergeCounts[] = {
    {"added", integer}, {"merged", integer}, {"unchanged", integer}, {"invalid", integer}};
inline constexpr Type term_merge_counts = record("TermMergeCounts", kTermMergeCounts);

// The id is an integer, unlike the text ids of transcriptions, snippets and voice commands.
inline constexpr Field kLearnedOriginal[] = {
    {"id", integer}, {"original", text}, {"count", integer}, {"safe_alone", flag}, {"applies", flag}};
inline constexpr Type learned_original = record("LearnedOriginal", kLearnedOriginal);
inline constexpr Type learned_originals = list_of(learned_original);

// The pages' type is limited to these words, so a new state has to be added here before it is
// sent.
inline constexpr std::string_view kLearningStates[] = {"learned", "pending", "removed"};
inline constexpr Type learning_state = one_of(kLearningStates);
// A count appears at two levels: one for the target and one in each entry of originals.
inline constexpr Field kLearningTarget[] = {
    {"target", text},          {"count", integer}, {"threshold", integer},
    {"state", learning_state}, {"by_total", flag}, {"originals", learned_originals},
    {"updated_at", text},
};
inline constexpr Type learning_target = record("LearningTarget", kLearningTarget);

// ---- Text shortcuts and voice commands ----

inline constexpr Field kExpanderSnippet[] = {
    {"id", text},      {"trigger", text},    {"expansion", text},   {"category", text}, {"case_sensitive", flag},
    {"enabled", flag}, {"created_at", text}, {"spoken_name", text},
};
inline constexpr Type expander_snippet = record("ExpanderSnippet", kExpanderSnippet);

// The same fields as ExpanderSnippet without id and created_at, which a caller therefore does not
// supply.
inline constexpr Field kSnippetInput[] = {
    {"trigger", text},        {"expansion", text},     {"category", text},
    {"case_sensitive", flag}, {"enabled", flag, true}, {"spoken_name", text, true},
};
inline constexpr Type snippet_input = record("SnippetInput", kSnippetInput);
inline constexpr Type snippet_inputs = list_of(snippet_input);

// Lists of one word each: one_of over a single word fixes the field to that word, which lets
// "type" tell the steps apart.
inline constexpr std::string_view kTextStepWord[] = {"text"};
inline constexpr std::string_view kKeyStepWord[] = {"key"};
inline constexpr std::string_view kWaitStepWord[] = {"wait"};
inline constexpr std::string_view kShortcutStepWord[] = {"shortcut"};
inline constexpr Field kTextStep[] = {{"type", one_of(kTextStepWord)}, {"text", text}};
inline constexpr Field kKeyStep[] = {{"type", one_of(kKeyStepWord)}, {"key", text}, {"times", integer}};
inline constexpr Field kWaitStep[] = {{"type", one_of(kWaitStepWord)}, {"ms", integer}};
inline constexpr Field kShortcutStep[] = {{"type", one_of(kShortcutStepWord)}, {"trigger", text}};
// A further kind of step needs its word, its table and an entry here. For example
// {"type":"wait","ms":500} fits only the third shape, and {"type":"key","key":"a","times":2} only
// the second.
inline constexpr Type kVoiceCommandSteps[] = {shape(kTextStep), shape(kKeyStep), shape(kWaitStep),
                                              shape(kShortcutStep)};
// The steps are unnamed shapes; the name belongs to the union alone.
inline constexpr Type voice_command_step = any_of("VoiceCommandStep", kVoiceCommandSteps);
inline constexpr Type voice_command_steps = list_of(voice_command_step);

inline constexpr Field kVoiceCommand[] = {
    {"id", text},      {"phrase", text},     {"steps", voice_command_steps},
    {"enabled", flag}, {"created_at", text}, {"updated_at", text},
};
inline constexpr Type voice_command = record("VoiceCommand", kVoiceCommand);

// ---- Exports written by the core ----

inline constexpr Field kExportOutcome[] = {{"written", integer}, {"cancelled", flag}};
// Cancelling is part of a normal answer, with its own flag beside the count, and not an error.
inline constexpr Type export_outcome = record("ExportOutcome", kExportOutcome);

}  // namespace ferrowhistle::commands::records
