#pragma once
// Reading records from JSON: TranscriptionRecord (the save command, by the backup's reader) and
// voice command steps (the steps column, the voice-command import and the backup). Errors are the
// reader's texts: "missing field `x`", "duplicate field `x`", unknown variant, invalid type or value.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::database {

// One record by the strict reader that backups use (records_cursor.h): id to tags required,
// target_app may be missing (empty), unknown members skipped, a member twice refused. The error is
// the reader's message alone (a page's value is read from our own writing of it, whose line and
// column would mean nothing to the page).
std::expected<TranscriptionRecord, std::string> parse_transcription_record(std::string_view text);
std::expected<TranscriptionRecord, std::string> read_transcription_record(const nlohmann::json& value);

std::expected<VoiceCommandStep, std::string> read_voice_command_step(const nlohmann::json& value,
                                                                     const std::vector<std::string>& repeated = {});
// An object (phrase and steps required; id, created_at, updated_at default to empty, enabled to
// true) or an array of the six values in field order.
std::expected<VoiceCommand, std::string> read_voice_command_json(const nlohmann::json& value,
                                                                 const std::vector<std::string>& repeated = {});
// A JSON array of steps; one failing step fails the whole array.
std::expected<std::vector<VoiceCommandStep>, std::string> parse_voice_command_steps(std::string_view text);

}  // namespace ferrowhistle::database
