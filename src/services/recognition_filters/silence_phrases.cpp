/*
 * Supplies the table of stock phrases that the tail steps compare text with, and builds its credit
 * lines from a domain name. Entries are lowercase and carry no end punctuation, because callers
 * cut that off before comparing; a new entry must keep to this.
 */
#include "services/recognition_filters/silence_phrases.h"

#include <algorithm>

#include "util/text_case.h"

namespace ferrowhistle::recognition_filters {

std::vector<std::string> subtitle_credit_phrases(std::string_view domain) {
  if (domain.empty()) return {};
  // Both spellings are needed, as the dot may be heard or lost: "name.tld" also gives "name tld".
  const std::string dotted = text::ascii_lowercase(domain);
  std::string spaced = dotted;
  std::replace(spaced.begin(), spaced.end(), '.', ' ');
  return {
      "subtitles by the " + dotted + " community",
      "subtitles by the " + spaced + " community",
      dotted + " community",
      spaced + " community",
  };
}

const std::vector<std::string>& silence_phrases() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::vector<std::string> phrases = [] {
    std::vector<std::string> out{
        "thank you",
        "thanks for watching",
        "thanks for listening",
        "thank you for watching",
        "thank you for listening",
        "please subscribe",
        "subscribe",
        "like and subscribe",
        "see you next time",
        "see you in the next video",
        "bye bye",
        "bye",
        "goodbye",
        "good night",
        "okay",
        "ok",
        "you",
        "the end",
    };
    for (std::string& credit : subtitle_credit_phrases(kSubtitleCreditDomain)) {
      out.push_back(std::move(credit));
    }
    for (const char* tail :
         {"subtitles", "sous-titres", "copyright", "all rights reserved", "music", "applause", "laughter"}) {
      out.emplace_back(tail);
    }
    return out;
  }();
  return phrases;
}

}  // namespace ferrowhistle::recognition_filters
