#pragma once
// The release feed: one JSON document naming the newest version, its date and notes, and for each
// platform the archive's address and the release's signed manifest (update_manifest.h) with its
// signature. Only what the manifest says about the version and the archive is believed.
//
//   {"version": "1.2.0", "pub_date": "…", "notes": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "manifest": "<base64>", "signature": "<base64>"}}}
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/updater.h"
#include "services/updates/update_source.h"

namespace ferrowhistle::updates {

// The feed's name for the platform this program was built for ("linux-x86_64", "linux-aarch64").
std::string_view feed_platform();

// Below, equal or above 0 like a three-way comparison of dotted whole numbers ("1.10.0" > "1.9.2";
// missing parts count as 0); none when either is not such a version.
std::optional<int> compare_versions(std::string_view left, std::string_view right);

// The release for the given platform, its version, size and digest taken from its manifest once
// the key's signature over it holds; an error names what is wrong or missing. A feed whose own
// version differs from the signed one is refused.
std::expected<platform::AvailableUpdate, std::string> parse_update_feed(std::string_view json_text,
                                                                        std::string_view platform_name,
                                                                        const PublicKey& key);

}  // namespace ferrowhistle::updates
