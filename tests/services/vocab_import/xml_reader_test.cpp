/*
 * Checks a forgiving XML reader that hands out one event at a time. An XmlCursor holds the text
 * and the position, and next_xml_event moves it forward until it returns EndOfInput. Text events
 * arrive decoded, whereas a start tag carries its attributes as raw text, which xml_attribute
 * searches and decodes on request. Broken markup raises no error: the reader returns what it can
 * and comes to the end.
 */
#include "services/vocab_import/xml_reader.h"

#include <gtest/gtest.h>

#include "support/random_text.h"

namespace ferrowhistle::vocab_import {
namespace {

// The events as short texts: "<name attrs>", "<name/>", "</name>", "'text'".
std::vector<std::string> events(std::string_view xml) {
  std::vector<std::string> out;
  XmlCursor cursor{xml};
  for (XmlEvent e = next_xml_event(cursor); e.kind != XmlEvent::Kind::EndOfInput; e = next_xml_event(cursor)) {
    switch (e.kind) {
      case XmlEvent::Kind::StartTag:
        // The attributes still begin with the space after the name, so none is added here.
        out.push_back("<" + std::string(e.name) + std::string(e.attributes) + (e.self_closing ? "/>" : ">"));
        break;
      case XmlEvent::Kind::EndTag:
        out.push_back("</" + std::string(e.name) + ">");
        break;
      case XmlEvent::Kind::Text:
        out.push_back("'" + e.text + "'");
        break;
      // The loop condition rules this kind out; the case is there so that the switch covers every
      // kind.
      case XmlEvent::Kind::EndOfInput:
        break;
    }
  }
  return out;
}

using Events = std::vector<std::string>;

TEST(XmlReader, EventsOfWellFormedMarkup) {
  // The declaration and the comment give no event, prefixes are cut from start and end tags alike,
  // and the blank between two tags is a text event of its own.
  EXPECT_EQ(events(R"(<?xml version="1.0"?><!-- note --><x:root a="1"><c r="A1"/> <t>a &amp; b</t></x:root >)"),
            (Events{R"(<root a="1">)", R"(<c r="A1"/>)", "' '", "<t>", "'a & b'", "</t>", "</root>"}));
  EXPECT_EQ(events("<a><![CDATA[<b> &amp; ]]></a>"), (Events{"<a>", "'<b> &amp; '", "</a>"}));
  // The entity declaration has a ">" of its own, so a DOCTYPE with brackets has to be skipped up
  // to its "]>".
  EXPECT_EQ(events("<!DOCTYPE d [<!ENTITY e 'x'>]><a/>"), (Events{"<a/>"}));
  EXPECT_EQ(events("<!DOCTYPE d><a/>"), (Events{"<a/>"}));
  EXPECT_EQ(events("<>"), (Events{"<>"}));
  // A greater-than sign inside a quoted value does not end the tag.
  EXPECT_EQ(events(R"(<a t="x>y" u='>'>z)"), (Events{R"(<a t="x>y" u='>'>)", "'z'"}));
}

TEST(XmlReader, NeverRejectsBrokenMarkup) {
  // A tag whose quote stays open is dropped as a whole, while the text in front of it has already
  // been returned.
  EXPECT_EQ(events("<a>text<b attr=\"open"), (Events{"<a>", "'text'"}));
  EXPECT_EQ(events("<a><!-- never closed <b/>"), (Events{"<a>"}));
  EXPECT_EQ(events("<a><![CDATA[runs on"), (Events{"<a>", "'runs on'"}));
  EXPECT_EQ(events("</stray><?pi"), (Events{"</stray>"}));
}

TEST(XmlReader, DecodesEntitiesInOnePass) {
  // Whatever cannot be decoded stays as written, so no text is lost. 0x110000 is one past the last
  // Unicode code point.
  const std::pair<const char*, const char*> cases[] = {
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&amp;lt;", "&lt;"},  // the escaped ampersand is not read again
      {"&#65;&#x41;&#X41;", "AAA"},
      {"&#xD800;", "&#xD800;"},  // a surrogate stays as written
      {"&#x110000;", "&#x110000;"},
      {"&nbsp;", "&nbsp;"},
      {"&#12345678901;", "&#12345678901;"},  // the semicolon is too far away
      {"a & b;", "a & b;"},
      {"&;&#;&#x;&#xZ;", "&;&#;&#x;&#xZ;"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(decode_xml_entities(raw), decoded) << raw;
}

TEST(XmlReader, FindsAttributesByWholeOrLocalName) {
  const std::string_view attributes = R"( name="Sheet &amp; 1" r:id='rId3' Target = "x.xml")";
  // "id" finds r:id by the part after the colon; the full name works as well.
  EXPECT_EQ(xml_attribute(attributes, "id"), "rId3");
  EXPECT_EQ(xml_attribute(attributes, "r:id"), "rId3");
  EXPECT_EQ(xml_attribute(attributes, "name"), "Sheet & 1");
  EXPECT_EQ(xml_attribute(attributes, "Target"), "x.xml");
  EXPECT_EQ(xml_attribute(attributes, "missing"), std::nullopt);
  // An unquoted value ends the search, so the well-formed b after it is not found.
  EXPECT_EQ(xml_attribute(" a=unquoted b=\"2\"", "b"), std::nullopt);
  EXPECT_EQ(xml_attribute(" a=\"open", "a"), std::nullopt);
  EXPECT_EQ(xml_local_name("x:y:z"), "z");
  EXPECT_EQ(xml_local_name("plain"), "plain");
}

TEST(XmlReader, FuzzedMarkupAlwaysReachesTheEnd) {
  // The seed is fixed and the pieces are fragments of markup, so joining them often leaves tags,
  // comments and quotes half open.
  test::RandomText random(
      4142, {.pieces = {"<",  ">",  "</", "/>", "<!--", "-->", "<![CDATA[", "]]>",   "<?", "?>", "<!", "[",
                        "]>", "\"", "'",  "=",  "&",    ";",   "&#x",       "&amp;", "a",  ":",  " "},
             .max_parts = 40,
             .raw_bytes_percent = 10,
             .scalar_percent = 5,
             .repeat_percent = 10});
  for (int round = 0; round < 5000; ++round) {
    const std::string xml = random.next();
    XmlCursor cursor{xml};
    std::size_t steps = 0;
    for (XmlEvent e = next_xml_event(cursor); e.kind != XmlEvent::Kind::EndOfInput; e = next_xml_event(cursor)) {
      // If every event consumes at least one byte, there cannot be more events than bytes. The
      // assertion leaves the test, which turns an endless loop into a failure.
      ASSERT_LE(++steps, xml.size()) << "no progress";
      (void)xml_attribute(e.attributes, "a");
    }
    EXPECT_LE(cursor.pos, xml.size());
  }
}

}  // namespace
}  // namespace ferrowhistle::vocab_import
