#pragma once
// Finding the terms of documents a user may want in the dictionary: words the English lexicon
// does not know, acronyms, names and case names. Fed page by page, finished once, ranked.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/doc_terms/doc_pages.h"

namespace ferrowhistle::doc_terms {

inline constexpr std::size_t kMaxCandidates = 400;

struct DocCandidate {
  std::string term;
  std::string kind;  // "word", "acronym", "name" or "case"
  std::uint64_t count = 0;
  std::uint64_t files = 0;
  std::vector<std::string> snippets;
  bool always_on = false;
  std::vector<std::string> in_sets;
  bool ocr = false;  // every occurrence came from recognised text
};

nlohmann::ordered_json to_json(const DocCandidate& candidate);

// The lower-case form two occurrences share when they are the same candidate.
std::string candidate_key(std::string_view term);

// Only a–z words: at most two letters, or known to the English lexicon.
bool is_common_word(std::string_view word);

class CandidateFinder {
 public:
  // Reads one page of document number file; gives its token count.
  std::uint64_t add_page(const DocPage& page, std::uint64_t file);

  // Counts one occurrence spanning [start, end) of the page text.
  void add_candidate(std::string_view term, std::string_view kind, std::string_view page_text, std::size_t start,
                     std::size_t end, bool ocr, std::uint64_t file);

  // The best candidates, at most 400, marked with what the dictionary already holds.
  std::vector<DocCandidate> finish_candidates(
      const std::unordered_set<std::string>& always_on_keys,
      const std::unordered_map<std::string, std::vector<std::string>>& set_names_by_key) const;

 private:
  struct Tally {
    std::string term;
    std::string kind;
    std::uint64_t count = 0;
    std::uint64_t plain_count = 0;
    std::set<std::uint64_t> file_ids;
    std::vector<std::string> snippets;
  };
  bool keeps(const std::string& key, const Tally& tally) const;

  std::unordered_map<std::string, Tally> tallies_;
  std::unordered_set<std::string> lowercase_seen_;
};

}  // namespace ferrowhistle::doc_terms
