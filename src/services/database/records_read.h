#pragma once
// Reading records from JSON: TranscriptionRecord (the save command and the backup) and voice
// command steps (the steps column, the voice-command import and the backup). Errors are the
// reader's texts: "missing field `x`", "duplicate field `x`", unknown variant, invalid type or value.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::database {

// id to tags are required, target_app may be missing (empty), unknown members are ignored.
// repeated: the member names the object held more than once (see json_text::parse_document).
std::expected<TranscriptionRecord, std::string> read_transcription_record(
    const nlohmann::json& value, const std::vector<std::string>& repeated = {});
std::expected<TranscriptionRecord, std::string> parse_transcription_record(std::string_view text);

std::expected<VoiceCommandStep, std::string> read_voice_command_step(const nlohmann::json& value,
                                                                     const std::vector<std::string>& repeated = {});
// An object (phrase and steps required; id, created_at, updated_at default to empty, enabled to
// true) or an array of the six values in field order.
std::expected<VoiceCommand, std::string> read_voice_command_json(const nlohmann::json& value,
                                                                 const std::vector<std::string>& repeated = {});
// A JSON array of steps; one failing step fails the whole array.
std::expected<std::vector<VoiceCommandStep>, std::string> parse_voice_command_steps(std::string_view text);

}  // namespace ferrowhistle::database
