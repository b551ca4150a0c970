#pragma once
// The user's settings for takes started with the recording shortcut: the defaults and the
// per-program modes laid over them for the program the take is aimed at. The core keeps them in
// its own store and reads them when it finishes a take, so no page has to be awake for it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/dictation/stop_options.h"
#include "util/edition.h"

namespace ferrowhistle::dictation {

// The switches a take reads; in a program's mode, an absent one uses the default.
struct TakeSwitches {
  std::optional<bool> remove_fillers;
  std::optional<bool> auto_punctuate;
  std::optional<bool> snippet_expansion;
  std::optional<bool> speaker_diarization;
  std::optional<bool> auto_save;
  std::optional<bool> auto_copy;
  std::optional<std::uint32_t> speaker_count;  // 2 to 6; none: found by the engine
};

struct ProgramMode {
  std::string app_name;
  std::optional<std::string> label;  // the name the pages show; the program's name when absent
  TakeSwitches overrides;
};

struct TakeSettings {
  TakeSwitches defaults{.remove_fillers = false,
                        // The editions for a trade leave punctuation to the user's own words.
                        .auto_punctuate = edition::kEdition == "general",
                        .snippet_expansion = true,
                        .speaker_diarization = false,
                        .auto_save = true,
                        .auto_copy = false,
                        .speaker_count = std::nullopt};
  bool spell_add_to_dictionary = false;
  // Whether a finished take is announced on the desktop.
  bool notifications = true;
  std::vector<ProgramMode> modes;
};

// What a take aimed at `app_name` uses.
struct ResolvedTake {
  StopOptions stop;
  bool auto_copy = false;
};

// Lower case, without a trailing ".exe", only a-z and 0-9.
std::string normalize_app_name(std::string_view name);
// By normalised name, or by a name the program goes by elsewhere.
bool app_mode_matches(std::string_view mode_name, std::string_view app_name);
ResolvedTake resolve_take_settings(const TakeSettings& settings, std::optional<std::string_view> app_name);

// The pages' form: {removeFillers, autoPunctuate, snippetExpansion, speakerDiarization, autoSave,
// autoCopy, speakerCount, spellAddToDictionary, notifications, appModes: [{appName, label,
// overrides: {...}}]}. Keys of the wrong type count as absent.
std::expected<TakeSettings, std::string> take_settings_from_json(const nlohmann::json& json);
nlohmann::ordered_json to_json(const TakeSettings& settings);

}  // namespace ferrowhistle::dictation
