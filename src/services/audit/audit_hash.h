#pragma once
// The checksum text of one audit entry. Stored rows depend on it byte for byte: the 13 parts,
// the quoted form of the audio source and the optional-number form of the duration must never
// change.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::audit {

inline constexpr std::string_view kGenesis = "genesis";

// The fields of one entry that the checksum covers, as stored.
struct HashedFields {
  std::string_view id;
  std::string_view event_type;
  std::string_view engine;
  std::string_view edition;
  std::string_view audio_source;
  std::optional<double> audio_duration_secs;
  std::optional<std::int64_t> word_count;
  std::string_view model_path;
  std::string_view network_status;
  std::string_view app_version;
  std::string_view os_version;
  std::string_view created_at;
};

// The text in double quotes with \\, \", \t, \r, \n and \0 escaped, and every other character
// that is non-printable (general category Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs, the ASCII space
// excepted) or a grapheme extender written as \u{hex}.
std::string quoted_form(std::string_view text);

// "None", or "Some(" + the shortest round-trip decimal + ")": plain with at least one digit after
// the point for 0 and magnitudes in [1e-4, 1e16), otherwise d[.ddd]e[-]x; NaN, inf, -inf.
std::string optional_number_form(std::optional<double> value);
std::string number_form(double value);

// The 13 parts joined by "|": previous checksum, id, event type, engine, edition, quoted audio
// source, optional-number duration, word count (0 when none), model path, network status, app
// version, OS version, created_at.
std::string hash_text(std::string_view previous_checksum, const HashedFields& fields);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// sha256_hex(hash_text(...)).
std::string entry_checksum(std::string_view previous_checksum, const HashedFields& fields);

}  // namespace ferrowhistle::audit
