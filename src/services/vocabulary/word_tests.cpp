#include "services/vocabulary/word_tests.h"

#include <mutex>
#include <utility>

#include "embed/drug_name_list.h"
#include "embed/english_lexicon.h"
#include "embed/specialty_core_terms.h"

namespace ferrowhistle::vocabulary {
namespace {

// The loader of the embedded edition dictionaries, connected at start-up by the dictionary area.
struct InstalledLoader {
  std::mutex mutex;
  PreloadedTermLoader loader;
  bool consumed = false;  // the preloaded words were read: a later loader would come too late
};

InstalledLoader& installed_loader() {
  static InstalledLoader installed;
  return installed;
}

}  // namespace

const WordLists& embedded_word_lists() {
  static const WordLists lists(WordListSources{
      .english_lexicon = embed::english_lexicon(),
      .drug_name_list = embed::drug_name_list(),
      .specialty_core_terms = embed::specialty_core_terms(),
      .preloaded_terms = [](std::string_view category) -> std::expected<std::vector<std::string>, std::string> {
        PreloadedTermLoader loader;
        {
          auto& installed = installed_loader();
          std::lock_guard lock(installed.mutex);
          installed.consumed = true;
          loader = installed.loader;
        }
        if (!loader) return std::unexpected(std::string("no preloaded dictionary loader"));
        return loader(category);
      },
  });
  return lists;
}

bool install_preloaded_term_loader(PreloadedTermLoader loader) {
  auto& installed = installed_loader();
  std::lock_guard lock(installed.mutex);
  if (installed.consumed) return false;
  installed.loader = std::move(loader);
  return true;
}

bool is_english_word(std::string_view word) { return embedded_word_lists().is_english_word(word); }
bool is_real_word_token(std::string_view token) { return embedded_word_lists().is_real_word_token(token); }
bool is_drug_name(std::string_view word) { return embedded_word_lists().is_drug_name(word); }
bool is_specialty_term_word(std::string_view word) { return embedded_word_lists().is_specialty_term_word(word); }
bool is_preloaded_term_word(std::string_view word) { return embedded_word_lists().is_preloaded_term_word(word); }
bool is_known_word_or_term(const TermWordView& view, std::string_view word) {
  return embedded_word_lists().is_known_word_or_term(view, word);
}
bool is_suffix_variant_known(const TermWordView& view, std::string_view word) {
  return embedded_word_lists().is_suffix_variant_known(view, word);
}
bool may_snap_word(const TermWordView& view, std::string_view word) {
  return embedded_word_lists().may_snap_word(view, word);
}
const DrugNamesByLength& drug_names_by_length() { return embedded_word_lists().drug_names_by_length(); }
const SpecialtyCoreTerms& specialty_core_terms() { return embedded_word_lists().specialty_core_terms(); }

}  // namespace ferrowhistle::vocabulary
