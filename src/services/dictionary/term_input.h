#pragma once
// What every command that stores terms refuses or tidies before it writes: a term with no text
// would turn each of its alternatives into nothing in every take, and a blank alternative would
// match every gap between words.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::dictionary {

inline constexpr std::string_view kBlankTermMessage = "A term cannot be empty.";
inline constexpr std::string_view kDuplicateTermMessage = "That term is already in your dictionary.";
// An edit of a term that was deleted meanwhile (in another window, by a restore).
inline constexpr std::string_view kTermGoneMessage =
    "That term is no longer in your dictionary; add it again if you still need it.";

// Far beyond any real term (the preloaded ones stay under 140 characters), and few enough that
// every take can still match them all.
inline constexpr std::size_t kMaxTermChars = 200;
inline constexpr std::size_t kMaxAlternatives = 100;
inline constexpr std::size_t kMaxCategoryChars = 60;

// True when the term has no character other than white space.
bool is_blank_term(std::string_view term);

// Nothing when a term may be stored with these fields (alternatives already cleaned); else the
// sentence: a blank term, a text over its length, control characters inside the term (white space
// at its ends is not looked at) or in an alternative or the category, or more than
// kMaxAlternatives alternatives.
std::optional<std::string> refuse_term_fields(std::string_view term, const std::vector<std::string>& alternatives,
                                              std::string_view category);

// Each alternative without white space at its ends; blank ones dropped, order kept.
std::vector<std::string> clean_alternatives(const std::vector<std::string>& alternatives);

// One term of an import of plain terms (term lists, word lists, documents, packs, backups).
struct ImportTermInput {
  std::string term;
  std::vector<std::string> alternatives;
  std::string category = "general";
  bool use_in_prompt = true;
  std::string vocab_set;  // "" for no set

  friend bool operator==(const ImportTermInput&, const ImportTermInput&) = default;
};

// One ImportTermInput from a JSON object: term required, the rest optional, other members ignored;
// repeated lists the member names the object held more than once. Errors are the reader's texts.
std::expected<ImportTermInput, std::string> read_import_term_input(const nlohmann::json& value,
                                                                   const std::vector<std::string>& repeated = {});

}  // namespace ferrowhistle::dictionary
