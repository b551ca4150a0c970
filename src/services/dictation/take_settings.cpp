/*
 * Turns the pages' JSON into take settings and back, and works out which switches apply to a take
 * aimed at a given program. Reading lays the switches found in the JSON over the built-in
 * defaults, so a missing or mistyped key falls back instead of failing the whole document.
 * Resolving starts from those defaults and lays the overrides of the first matching program mode
 * over them, matching by normalised name or by alias. The functions share no state beyond the
 * constant alias table, and callers pass the settings in.
 */
#include "services/dictation/take_settings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ferrowhistle::dictation {
namespace {

// `mode` is compared as it stands, so an entry must be written already normalised or it never
// matches. `names` are normalised when compared, which is why "ms-teams" may keep its hyphen.
struct Alias {
  std::string_view mode;
  // Slots an entry leaves unfilled are empty views, as the third one of "terminal" is; the matcher
  // has to skip them.
  std::array<std::string_view, 3> names;
};

// Names a program goes by elsewhere, keyed by the normalised name of the mode.
constexpr Alias kAliases[] = {
    {"visualstudiocode", {"code"}},           {"microsoftword", {"winword", "word"}},
    {"microsoftoutlook", {"outlook", "olk"}}, {"microsoftteams", {"teams", "msteams", "ms-teams"}},
    {"terminal", {"windowsterminal", "wt"}},  {"messages", {"imessage"}},
};

// A number or a string in place of a boolean counts as absent: 1 and "true" both give nullopt. The
// type is checked before get, which would throw on a mismatch.
std::optional<bool> flag_at(const nlohmann::json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// Counts outside 2 to 6, and numbers written with a fraction such as 3.0, come back as nullopt,
// the same as no count at all.
std::optional<std::uint32_t> speaker_count_at(const nlohmann::json& json) {
  const auto found = json.find("speakerCount");
  if (found == json.end() || !found->is_number_integer()) return std::nullopt;
  // Read at 64 bits so that the range check comes before the narrowing: 4294967298 cast straight
  // to 32 bits would become 2 and pass.
  const auto count = found->get<std::int64_t>();
  if (count < 2 || count > 6) return std::nullopt;
  return static_cast<std::uint32_t>(count);
}

// Expects an object, either the whole settings or one mode's "overrides", since both use the same
// keys. Switches the JSON does not give stay empty, which lets `layered` tell "not said" from
// "off".
TakeSwitches switches_from(const nlohmann::json& json) {
  return TakeSwitches{
      .remove_fillers = flag_at(json, "removeFillers"),
      .auto_punctuate = flag_at(json, "autoPunctuate"),
      .snippet_expansion = flag_at(json, "snippetExpansion"),
      .speaker_diarization = flag_at(json, "speakerDiarization"),
      .auto_save = flag_at(json, "autoSave"),
      .auto_copy = flag_at(json, "autoCopy"),
      .speaker_count = speaker_count_at(json),
  };
}

// Only the switches that say something, as a program's mode keeps them.
nlohmann::ordered_json switches_json(const TakeSwitches& switches) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  const auto put = [&](const char* key, const std::optional<bool>& value) {
    // Tests whether there is a value, not whether it is true: an override of false must be
    // written, or the mode would fall back to the default when read again.
    if (value) json[key] = *value;
  };
  put("removeFillers", switches.remove_fillers);
  put("autoPunctuate", switches.auto_punctuate);
  put("snippetExpansion", switches.snippet_expansion);
  put("speakerDiarization", switches.speaker_diarization);
  put("autoSave", switches.auto_save);
  put("autoCopy", switches.auto_copy);
  if (switches.speaker_count) json["speakerCount"] = *switches.speaker_count;
  return json;
}

// Presence decides, not the value: false over true gives false, and nullopt over true gives true.
template <class T>
std::optional<T> either(const std::optional<T>& over, const std::optional<T>& base) {
  return over ? over : base;
}

// `over` where it says something, `base` elsewhere.
TakeSwitches layered(const TakeSwitches& over, const TakeSwitches& base) {
  return TakeSwitches{
      .remove_fillers = either(over.remove_fillers, base.remove_fillers),
      .auto_punctuate = either(over.auto_punctuate, base.auto_punctuate),
      .snippet_expansion = either(over.snippet_expansion, base.snippet_expansion),
      .speaker_diarization = either(over.speaker_diarization, base.speaker_diarization),
      .auto_save = either(over.auto_save, base.auto_save),
      .auto_copy = either(over.auto_copy, base.auto_copy),
      .speaker_count = either(over.speaker_count, base.speaker_count),
  };
}

}  // namespace

// The order matters: lowercasing first lets ".EXE" match the suffix, and the suffix must go before
// the punctuation is erased, or its letters would stay in the name. "WINWORD.EXE" becomes
// "winword", and "Visual Studio Code" becomes "visualstudiocode".
std::string normalize_app_name(std::string_view name) {
  std::string lower;
  for (const char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.ends_with(".exe")) lower.resize(lower.size() - 4);
  std::erase_if(lower, [](char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); });
  return lower;
}

// Aliases work one way, from the mode's name to the program's: a mode "Microsoft Word" matches
// "WINWORD.EXE", but a mode "winword" does not match a program called "Microsoft Word".
bool app_mode_matches(std::string_view mode_name, std::string_view app_name) {
  const std::string mode = normalize_app_name(mode_name);
  const std::string app = normalize_app_name(app_name);
  if (mode == app) return true;
  for (const auto& alias : kAliases) {
    if (alias.mode != mode) continue;
    // Each mode has one entry in the table, so the first hit settles the answer; a second entry
    // for the same mode would never be reached.
    return std::ranges::any_of(alias.names,
                               [&](std::string_view name) { return !name.empty() && normalize_app_name(name) == app; });
  }
  return false;
}

ResolvedTake resolve_take_settings(const TakeSettings& settings, std::optional<std::string_view> app_name) {
  TakeSwitches use = settings.defaults;
  if (app_name && !app_name->empty()) {
    // The first match in list order wins and later ones are not merged in, so the order of `modes`
    // is part of the settings.
    const auto mode = std::ranges::find_if(
        settings.modes, [&](const ProgramMode& candidate) { return app_mode_matches(candidate.app_name, *app_name); });
    if (mode != settings.modes.end()) use = layered(mode->overrides, use);
  }
  // The fallbacks count only when neither the mode nor the defaults set a switch, which settings
  // read from JSON do not leave open. The speaker count has no fallback and may stay empty.
  return ResolvedTake{
      .stop = StopOptions{.remove_fillers = use.remove_fillers.value_or(false),
                          .auto_punctuate = use.auto_punctuate.value_or(true),
                          .snippet_expansion = use.snippet_expansion.value_or(true),
                          .speaker_diarization = use.speaker_diarization.value_or(false),
                          .auto_save = use.auto_save.value_or(true),
                          .speaker_count = use.speaker_count},
      .auto_copy = use.auto_copy.value_or(false),
  };
}

// Fails only when the top level is not an object; problems further down cost just the key or the
// mode they are in.
std::expected<TakeSettings, std::string> take_settings_from_json(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected(std::string("The take settings must be an object."));
  TakeSettings settings;
  // Lays the JSON over the defaults the struct starts with: {"autoSave": false} turns saving off
  // and leaves the other switches as they were.
  settings.defaults = layered(switches_from(json), settings.defaults);
  settings.spell_add_to_dictionary = flag_at(json, "spellAddToDictionary").value_or(false);
  settings.notifications = flag_at(json, "notifications").value_or(true);
  const auto modes = json.find("appModes");
  if (modes != json.end() && modes->is_array()) {
    for (const auto& mode : *modes) {
      // A mode without a text name could not be matched, so it is dropped and the rest are kept.
      // `contains` must come before the lookup, because operator[] on a const object needs the key
      // to exist.
      if (!mode.is_object() || !mode.contains("appName") || !mode["appName"].is_string()) continue;
      const auto overrides = mode.find("overrides");
      const auto label = mode.find("label");
      settings.modes.push_back(ProgramMode{
          .app_name = mode["appName"].get<std::string>(),
          .label = label != mode.end() && label->is_string() ? std::optional(label->get<std::string>()) : std::nullopt,
          .overrides = overrides != mode.end() && overrides->is_object() ? switches_from(*overrides) : TakeSwitches{},
      });
    }
  }
  return settings;
}

// Defaults are written in full, with null for no speaker count, while a mode carries just the
// switches it sets. Reading null back gives an absent count, so the round trip holds.
nlohmann::ordered_json to_json(const TakeSettings& settings) {
  const TakeSwitches& use = settings.defaults;
  nlohmann::ordered_json modes = nlohmann::ordered_json::array();
  for (const auto& mode : settings.modes) {
    nlohmann::ordered_json entry{{"appName", mode.app_name}};
    if (mode.label) entry["label"] = *mode.label;
    entry["overrides"] = switches_json(mode.overrides);
    modes.push_back(std::move(entry));
  }
  return nlohmann::ordered_json{
      {"removeFillers", use.remove_fillers.value_or(false)},
      {"autoPunctuate", use.auto_punctuate.value_or(true)},
      {"snippetExpansion", use.snippet_expansion.value_or(true)},
      {"speakerDiarization", use.speaker_diarization.value_or(false)},
      {"autoSave", use.auto_save.value_or(true)},
      {"autoCopy", use.auto_copy.value_or(false)},
      {"speakerCount",
       use.speaker_count ? nlohmann::ordered_json(*use.speaker_count) : nlohmann::ordered_json(nullptr)},
      {"spellAddToDictionary", settings.spell_add_to_dictionary},
      {"notifications", settings.notifications},
      {"appModes", std::move(modes)},
  };
}

}  // namespace ferrowhistle::dictation
