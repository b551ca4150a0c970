#pragma once
// Speaker blocks as one comparable text: "1[Hello.]2[Yes.]".
#include <string>

#include "services/diarization/speaker_mapping.h"

namespace ferrowhistle::diarization {

inline std::string blocks_text(const Blocks& blocks) {
  std::string out;
  for (const auto& block : blocks) out += std::to_string(block.speaker) + "[" + block.text + "]";
  return out;
}

}  // namespace ferrowhistle::diarization
