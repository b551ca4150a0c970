// Writes the phonetic index of the real words in its final form, for the build to compile into the
// program: one line per word, "d" (a drug name) or "e" (an English word), the word's phonetic key,
// one space and the word; drug names first, then English words not already taken, each of 4+
// letters a-z, ordered by the key's length and otherwise in list order. The program then reads the
// keys instead of working out 250,000 of them at start.
//   usage: fw_make_word_phonetic_table <english-lexicon> <drug-names> <output>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "services/vocabulary/phonetic.h"

namespace {

std::vector<std::string> read_words(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    words.push_back(line.substr(start));
  }
  return words;
}

bool indexable(const std::string& word) {
  return word.size() >= 4 && std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; });
}

struct Line {
  std::string key;
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fw_make_word_phonetic_table <english-lexicon> <drug-names> <output>\n";
    return 2;
  }
  const std::vector<std::string> english = read_words(argv[1]);
  const std::vector<std::string> drugs = read_words(argv[2]);
  if (english.empty() || drugs.empty()) {
    std::cerr << "fw_make_word_phonetic_table: a word list is empty or missing\n";
    return 1;
  }
  std::unordered_set<std::string> taken;
  std::vector<Line> lines;
  const auto add = [&](const std::string& word, char kind) {
    if (!indexable(word) || !taken.insert(word).second) return;
    std::string key = ferrowhistle::vocabulary::phonetic_key(word);
    lines.push_back({key, kind + key + " " + word});
  };
  for (const std::string& word : drugs) add(word, 'd');
  for (const std::string& word : english) add(word, 'e');
  std::ranges::stable_sort(lines, {}, [](const Line& line) { return line.key.size(); });
  std::ostringstream out;
  for (const Line& line : lines) out << line.text << '\n';
  std::ofstream file(argv[3], std::ios::binary);
  file << out.str();
  return file.good() ? 0 : 1;
}
