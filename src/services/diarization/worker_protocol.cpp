/*
 * Builds the JSON request for the speaker-label worker and reads its JSON answers into typed
 * records. Each parse function first gets a checked object from parse_object, then takes its
 * fields one by one through the read_ helpers, which tell a wrong type from an absent value.
 * required turns absence into an error where a field must be there. The first problem found ends
 * the parse and its text is returned, so the order of the reads decides which message the caller
 * sees. Nothing is kept between calls.
 */
#include "services/diarization/worker_protocol.h"

#include <fmt/format.h>

#include <limits>

#include "util/json_text.h"
#include "util/utf8.h"

namespace ferrowhistle::diarization {
namespace {

using nlohmann::json;

constexpr std::uint32_t kFewestExactSpeakers = 2;
constexpr std::uint32_t kMostSpeakers = 6;
// The worker's own defaults, sent with every request: shortest turn and largest merged gap (s).
constexpr double kMinTurnSecs = 0.3;
constexpr double kMergeGapSecs = 0.35;

std::string optional_text(const std::optional<std::uint32_t>& value) {
  return value ? std::to_string(*value) : std::string("none");
}

// A parsed object whose keys were each given once.
std::expected<json, std::string> parse_object(std::string_view text) {
  auto parsed = json_text::parse_document(text);
  if (!parsed) return std::unexpected(parsed.error());
  // Checked before any field is read, because a lookup by key could not show that a key was
  // repeated. Only the first recorded name is reported, even if there are several.
  if (!parsed->duplicates.empty()) {
    const auto& [pointer, names] = *parsed->duplicates.begin();
    return std::unexpected(fmt::format("duplicate field `{}`", names.front()));
  }
  if (!parsed->value.is_object()) return std::unexpected(std::string("expected a JSON object"));
  return std::move(parsed->value);
}

// The member, or nullptr when absent or null.
const json* member(const json& object, std::string_view key) {
  // Folding null into absent here gives all the readers the same rule. The pointer refers into the
  // object and is valid only while that object lives unchanged.
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::unexpected<std::string> wrong_type(std::string_view key, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type for `{}`: expected {}", key, expected));
}

std::expected<std::optional<bool>, std::string> read_bool(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::optional<bool>{};
  if (!value->is_boolean()) return wrong_type(key, "a boolean");
  return value->get<bool>();
}

std::expected<std::optional<std::string>, std::string> read_text(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_type(key, "a string");
  return value->get<std::string>();
}

std::expected<std::optional<double>, std::string> read_number(const json& object, std::string_view key) {
  const json* value = member(object, key);
  if (value == nullptr) return std::optional<double>{};
  // Whole numbers are accepted as well, so 2 is read as 2.0.
  if (!value->is_number()) return wrong_type(key, "a number");
  return value->get<double>();
}

std::expected<std::optional<std::uint64_t>, std::string> read_unsigned(const json& object, std::string_view key,
                                                                       std::uint64_t largest) {
  const json* value = member(object, key);
  if (value == nullptr) return std::optional<std::uint64_t>{};
  // The parser stores non-negative integers as unsigned, so this is the usual path. A number
  // written with a fraction, such as 3.0, is a float and is refused.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= largest) return value->get<std::uint64_t>();
  // Covers a non-negative value held as a signed integer. is_number_integer is also true for
  // unsigned values, hence the extra test; the sign is checked before the cast, which would turn
  // -1 into a huge number.
  if (value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(value->get<std::int64_t>()) <= largest) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return wrong_type(key, fmt::format("an integer from 0 to {}", largest));
}

template <class T>
std::expected<T, std::string> required(std::expected<std::optional<T>, std::string> read, std::string_view key) {
  // A read error is passed on before absence is considered: "ok": "yes" reports the wrong type,
  // while "ok": null reports a missing field.
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::unexpected(fmt::format("missing field `{}`", key));
  return **read;
}

std::expected<engine::SpeakerTurn, std::string> read_turn(const json& object) {
  if (!object.is_object()) return std::unexpected(std::string("expected a turn object"));
  constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
  // The limit makes the narrowing cast at the end lossless: 4294967295 is accepted, 4294967296 is
  // an error.
  auto speaker = required(read_unsigned(object, "speaker", std::numeric_limits<std::uint32_t>::max()), "speaker");
  if (!speaker) return std::unexpected(speaker.error());
  auto start = required(read_unsigned(object, "start_ms", kLargest), "start_ms");
  if (!start) return std::unexpected(start.error());
  auto end = required(read_unsigned(object, "end_ms", kLargest), "end_ms");
  if (!end) return std::unexpected(end.error());
  // The order of start and end is not checked here; speaker_turn_stats counts a reversed turn as
  // zero speaking time.
  return engine::SpeakerTurn{*start, *end, static_cast<std::uint32_t>(*speaker)};
}

std::expected<std::optional<std::vector<engine::SpeakerTurn>>, std::string> read_turns(const json& object) {
  const json* value = member(object, "turns");
  // No list and an empty list stay distinct: the first gives an empty optional, the second a
  // vector without turns.
  if (value == nullptr) return std::optional<std::vector<engine::SpeakerTurn>>{};
  if (!value->is_array()) return wrong_type("turns", "an array");
  std::vector<engine::SpeakerTurn> turns;
  for (const json& item : *value) {
    auto turn = read_turn(item);
    // One bad turn rejects the whole list, so a caller never gets part of it.
    if (!turn) return std::unexpected(turn.error());
    turns.push_back(*turn);
  }
  return turns;
}

}  // namespace

SpeakerCountArgs speaker_count_args(std::optional<std::uint32_t> hint) {
  SpeakerCountArgs args;
  // Either the exact count or the range is filled in, never both. A hint of 3 sets num_speakers
  // alone; 1, 7 or no hint sets the range 1 to 6.
  if (hint && *hint >= kFewestExactSpeakers && *hint <= kMostSpeakers) {
    args.num_speakers = *hint;
  } else {
    args.min_speakers = 1;
    args.max_speakers = kMostSpeakers;
  }
  return args;
}

std::string debug_text(const SpeakerCountArgs& args) {
  return fmt::format("SpeakerCountArgs {{ num_speakers: {}, min_speakers: {}, max_speakers: {} }}",
                     optional_text(args.num_speakers), optional_text(args.min_speakers),
                     optional_text(args.max_speakers));
}

std::uint32_t one_shot_speaker_count(std::optional<std::uint32_t> hint) {
  const SpeakerCountArgs args = speaker_count_args(hint);
  // Reusing speaker_count_args keeps the accepted range in one place. A hint of 7 leaves
  // num_speakers empty and so gives 2.
  return args.num_speakers.value_or(kFewestExactSpeakers);
}

std::string worker_request_line(std::string_view audio_path, const SpeakerCountArgs& args) {
  // ordered_json keeps the keys in the order they are added; the plain json type would sort them.
  nlohmann::ordered_json request = nlohmann::ordered_json::object();
  // JSON text has to be valid UTF-8, which a file path need not be.
  request["audio_path"] = utf8::sanitize(audio_path);
  // Counts that are not set are left out of the line altogether, not sent as null.
  if (args.num_speakers) request["num_speakers"] = *args.num_speakers;
  if (args.min_speakers) request["min_speakers"] = *args.min_speakers;
  if (args.max_speakers) request["max_speakers"] = *args.max_speakers;
  request["min_turn"] = kMinTurnSecs;
  request["merge_gap"] = kMergeGapSecs;
  return json_text::dump(request);
}

std::expected<ReadySignal, std::string> parse_ready_signal(std::string_view line) {
  auto object = parse_object(line);
  if (!object) return std::unexpected(object.error());
  // A line with ready set to false still parses, so success here only means the line was well
  // formed; the caller has to look at the flag.
  auto ready = required(read_bool(*object, "ready"), "ready");
  if (!ready) return std::unexpected(ready.error());
  auto device = read_text(*object, "device");
  if (!device) return std::unexpected(device.error());
  return ReadySignal{*ready, *device};
}

std::expected<WorkerResponse, std::string> parse_worker_response(std::string_view line) {
  auto object = parse_object(line);
  if (!object) return std::unexpected(object.error());
  WorkerResponse response;
  // The only mandatory field. A reply holding just ok and error is valid, and the fields it lacks
  // stay empty for the caller to check.
  auto ok = required(read_bool(*object, "ok"), "ok");
  if (!ok) return std::unexpected(ok.error());
  response.ok = *ok;
  auto error = read_text(*object, "error");
  if (!error) return std::unexpected(error.error());
  response.error = *error;
  auto elapsed = read_number(*object, "elapsed_secs");
  if (!elapsed) return std::unexpected(elapsed.error());
  response.elapsed_secs = *elapsed;
  auto device = read_text(*object, "device");
  if (!device) return std::unexpected(device.error());
  response.device = *device;
  auto count = read_unsigned(*object, "speaker_count", std::numeric_limits<std::uint64_t>::max());
  if (!count) return std::unexpected(count.error());
  // Taken as the worker states it, without comparing it with the speakers found in the turns.
  response.speaker_count = *count;
  auto turns = read_turns(*object);
  if (!turns) return std::unexpected(turns.error());
  response.turns = std::move(*turns);
  return response;
}

std::expected<DiarizationResult, std::string> parse_one_shot_output(std::string_view text) {
  auto object = parse_object(text);
  if (!object) return std::unexpected(object.error());
  DiarizationResult result;
  // This output needs no ok field; as an unknown key it would be ignored.
  auto elapsed = required(read_number(*object, "elapsed_secs"), "elapsed_secs");
  if (!elapsed) return std::unexpected(elapsed.error());
  result.elapsed_secs = *elapsed;
  auto device = required(read_text(*object, "device"), "device");
  if (!device) return std::unexpected(device.error());
  result.device = *device;
  auto count =
      required(read_unsigned(*object, "speaker_count", std::numeric_limits<std::uint64_t>::max()), "speaker_count");
  if (!count) return std::unexpected(count.error());
  result.speaker_count = *count;
  auto turns = read_turns(*object);
  if (!turns) return std::unexpected(turns.error());
  // Absence is tested by hand so that the list can be moved out below, where required would copy
  // it. An empty array passes.
  if (!*turns) return std::unexpected(std::string("missing field `turns`"));
  result.turns = std::move(**turns);
  return result;
}

}  // namespace ferrowhistle::diarization
