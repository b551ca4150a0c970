/*
 * Packs a word list into a flat hash table of 4-byte slots and looks words up in it without
 * building anything in memory. make_word_slots writes the table and slots_contain probes it; both
 * must use the same hash, the same linear probing and the same list text, because a slot stores
 * only where a word lies in that text.
 */
#include "services/vocabulary/word_slots.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "services/vocabulary/list_text.h"

namespace ferrowhistle::vocabulary {
namespace {

std::uint64_t fnv1a(std::string_view word) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : word) {
    // Through unsigned char, so that bytes above 127 hash alike whether char is signed or not.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::uint32_t slot_at(std::string_view slots, std::size_t slot) {
  // Read byte by byte, lowest first as written below, so neither alignment nor the machine's byte
  // order matters.
  const auto* bytes = reinterpret_cast<const unsigned char*>(slots.data()) + slot * 4;
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::string make_word_slots(std::string_view list_text) {
  std::vector<std::string_view> words;
  for_each_list_word(list_text, [&](std::string_view word) {
    // A slot has 8 bits for the length and 24 for the offset plus one; words that do not fit are
    // left out.
    if (word.size() < 256 && static_cast<std::size_t>(word.data() - list_text.data()) < (1U << 24) - 1) {
      words.push_back(word);
    }
  });
  // At most half the slots fill up, so probing always meets an empty one, and a power of two lets
  // a mask replace the modulo.
  std::size_t size = 64;
  while (size < words.size() * 2) size *= 2;
  std::vector<std::uint32_t> slots(size, 0);
  for (const std::string_view word : words) {
    for (std::size_t slot = fnv1a(word) & (size - 1);; slot = (slot + 1) & (size - 1)) {
      const std::uint32_t value = slots[slot];
      if (value == 0) {
        const auto offset = static_cast<std::uint32_t>(word.data() - list_text.data());
        // "cat" at offset 10 becomes 11 << 8 | 3 = 2819. The added one keeps a word at offset 0
        // from looking like an empty slot.
        slots[slot] = (offset + 1) << 8 | static_cast<std::uint32_t>(word.size());
        break;
      }
      if (list_text.substr((value >> 8) - 1, value & 0xFF) == word) break;  // listed twice
    }
  }
  std::string out(size * 4, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<char>((slots[i] >> (8 * b)) & 0xFF);
  }
  return out;
}

bool slots_contain(std::string_view slots, std::string_view list_text, std::string_view word) {
  const std::size_t size = slots.size() / 4;
  if (size == 0 || (size & (size - 1)) != 0) return false;
  // The probe count ends the loop even when a table has no empty slot.
  for (std::size_t slot = fnv1a(word) & (size - 1), probes = 0; probes < size;
       slot = (slot + 1) & (size - 1), ++probes) {
    const std::uint32_t value = slot_at(slots, slot);
    if (value == 0) return false;
    const std::size_t offset = (value >> 8) - 1;
    const std::size_t length = value & 0xFF;
    if (length == word.size() && offset + length <= list_text.size() &&
        std::memcmp(list_text.data() + offset, word.data(), length) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace ferrowhistle::vocabulary
