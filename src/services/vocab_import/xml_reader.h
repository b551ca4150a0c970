#pragma once
// A small, lenient XML reader for the parts of workbooks, Word documents and Dragon exports: one
// event at a time, names as local names, entities decoded. It never rejects input: an unterminated
// tag ends the input, unterminated comments, declarations and CDATA run to the end, and unmatched
// end tags are ordinary events. Names and attribute texts are slices of the input.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::vocab_import {

struct XmlEvent {
  enum class Kind { StartTag, EndTag, Text, EndOfInput };
  Kind kind = Kind::EndOfInput;
  std::string_view name;        // tags: the local name
  bool self_closing = false;    // start tags ending in "/>"
  std::string_view attributes;  // start tags: the raw text after the name, for xml_attribute
  std::string text;             // text: entities decoded; a CDATA section's content unchanged
};

// A walk over one text: the text (which must outlive the cursor) and a byte position in it.
struct XmlCursor {
  std::string_view text;
  std::size_t pos = 0;
};

// The event at the cursor; moves the cursor past it.
XmlEvent next_xml_event(XmlCursor& cursor);

// The decoded value of the attribute whose whole name or local name is wanted; values may be in
// double quotes or apostrophes.
std::optional<std::string> xml_attribute(std::string_view attributes, std::string_view wanted);

// The five named entities and decimal or hexadecimal character references, in one pass; anything
// else (an unknown name, a reference to a surrogate) stays as written.
std::string decode_xml_entities(std::string_view text);

// The part after the last ":" (the whole name when it has none).
std::string_view xml_local_name(std::string_view name);

}  // namespace ferrowhistle::vocab_import
