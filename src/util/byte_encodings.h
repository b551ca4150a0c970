#pragma once
// Texts that arrive in an encoding other than UTF-8, turned into UTF-8.
#include <string>
#include <string_view>

namespace ferrowhistle::text {

enum class ByteOrder { LittleEndian, BigEndian };

// Code units of two bytes in the given order. A final odd byte is ignored and every unpaired
// surrogate becomes U+FFFD (after a high surrogate without its low one, the next unit is read on
// its own).
std::string decode_utf16(std::string_view bytes, ByteOrder order);

// One character per byte: 00 to 7F and A0 to FF are the code points of the same value, 80 to 9F
// follow the Windows-1252 table and its five unassigned bytes (81, 8D, 8F, 90, 9D) become U+FFFD.
std::string decode_windows_1252(std::string_view bytes);

}  // namespace ferrowhistle::text
