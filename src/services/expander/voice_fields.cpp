/*
 * Fills a shortcut's fields from the words dictated after its name. A first pass, labelled_pairs,
 * accepts only a plain list of labels and numbers and changes no state, so when it gives up the
 * second pass can start from the first token. That pass, field_by_field, walks the tokens once;
 * after_label, after_sentence_label and collect each return the token to go on from, or nothing to
 * end the walk. Labels may address fields in any order, while bare numbers go to the next open
 * field from pointer_. consumed_end_ records how far the text has been used up, and words beyond
 * it stay dictation.
 */
#include "services/expander/voice_fields.h"

#include <algorithm>

#include "services/expander/field_knowledge.h"
#include "services/expander/field_tokens.h"
#include "services/expander/field_values.h"
#include "services/expander/field_words.h"
#include "util/text_replace.h"

namespace ferrowhistle::expander {
namespace {

// The largest size_t, which no field or token index reaches; it stands for "no field" or "no
// token".
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// A value after a label that ends a sentence must end within this many tokens.
constexpr std::size_t kSentenceLabelRun = 8;

// tokens is what the walk must skip, chars is the rank of the match; a label run together into one
// token still ranks by its full phrase.
struct LabelMatch {
  std::size_t field = kNone;
  std::size_t tokens = 0;
  std::size_t chars = 0;
};

struct Navigation {
  NavigationAction action;
  std::size_t tokens;
};

bool starts_number(const FieldToken& token) { return token.begins_with_digit() || is_number_word(token.word); }
bool ends_part(const FieldToken& token) { return token.sentence_end || token.clause_break; }

// Serves a single run, as nothing resets its state. It keeps a view of the text and a reference to
// the fields, so both must outlive it; the tokens are its own.
class FieldFiller {
 public:
  FieldFiller(std::string_view text, const std::vector<FieldSpec>& fields, std::vector<FieldToken> tokens,
              std::size_t value_start)
      : text_(text), fields_(fields), tokens_(std::move(tokens)) {
    // labels_, values_, filled_ and skipped_ all run parallel to fields_ and share its index.
    for (const FieldSpec& field : fields_) labels_.push_back(field_labels(field.name));
    values_.assign(fields_.size(), std::nullopt);
    filled_.assign(fields_.size(), false);
    skipped_.assign(fields_.size(), false);
    // If no word is used up, the caller goes on right after the shortcut's name.
    consumed_end_ = value_start;
  }

  std::optional<FieldFill> run() {
    if (auto pairs = labelled_pairs()) return pairs;
    field_by_field();
    // A skipped field or a spoken end counts as an answer even when no value was given. Only when
    // none of these happened does the caller get nothing, and then the words stay in the text.
    const bool any = std::any_of(filled_.begin(), filled_.end(), [](bool b) { return b; }) ||
                     std::any_of(skipped_.begin(), skipped_.end(), [](bool b) { return b; });
    if (!any && !end_said_) return std::nullopt;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (!filled_[f]) values_[f].reset();
    }
    return FieldFill{consumed_end_, values_};
  }

 private:
  // --- phrase matching ---

  bool words_at(std::size_t pos, std::span<const std::string_view> words) const {
    if (pos + words.size() > tokens_.size()) return false;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (tokens_[pos + k].word != words[k]) return false;
    }
    return true;
  }

  // The first phrase in the list that fits wins, so a longer phrase must stand before one it
  // begins with. Callers pass skip_counts as false inside a value, where a lone "skip" is an
  // ordinary word.
  std::optional<Navigation> navigation_at(std::size_t pos, bool skip_counts) const {
    for (const NavigationPhrase& phrase : navigation_phrases()) {
      if (phrase.words.size() == 1 && phrase.words[0] == "skip" && !skip_counts) continue;
      if (words_at(pos, phrase.words)) return Navigation{phrase.action, phrase.words.size()};
    }
    return std::nullopt;
  }

  bool stop_phrase_at(std::size_t pos) const {
    for (const auto& phrase : stop_phrases()) {
      if (words_at(pos, phrase)) return true;
    }
    return false;
  }

  // The best label at pos among the fields open(f) allows: longest in characters, then more
  // tokens, then the first field. A phrase never runs across a sentence end.
  template <class Open>
  LabelMatch label_at(std::size_t pos, Open open) const {
    LabelMatch best;
    if (pos >= tokens_.size()) return best;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (!open(f)) continue;
      for (const auto& phrase : labels_[f].phrases) {
        // Counts one space between words: "heart rate" scores 1 + 5 + 4 = 10.
        std::size_t chars = phrase.size() - 1;
        std::string joined;
        for (const std::string& word : phrase) {
          chars += word.size();
          joined += word;
        }
        std::size_t used = 0;
        // The phrase run together as one word, such as "heartrate", matches too and uses one
        // token.
        if (tokens_[pos].word == joined) {
          used = 1;
        } else if (pos + phrase.size() <= tokens_.size()) {
          used = phrase.size();
          for (std::size_t k = 0; k < phrase.size(); ++k) {
            const FieldToken& token = tokens_[pos + k];
            // Only the last word of the phrase may end a sentence.
            if (token.word != phrase[k] || (k + 1 < phrase.size() && token.sentence_end)) {
              used = 0;
              break;
            }
          }
        }
        if (used == 0) continue;
        // The strict comparisons let the earlier field keep a full tie.
        if (best.field == kNone || chars > best.chars || (chars == best.chars && used > best.tokens)) {
          best = {f, used, chars};
        }
      }
    }
    return best;
  }

  LabelMatch any_label_at(std::size_t pos) const {
    return label_at(pos, [](std::size_t) { return true; });
  }
  // Skipped fields still count as open here, so naming one later fills it after all. except keeps
  // a field's own label from being taken for the next one.
  LabelMatch open_label_at(std::size_t pos, std::size_t except = kNone) const {
    return label_at(pos, [&](std::size_t f) { return !filled_[f] && f != except; });
  }

  // S over D with 60 <= S <= 300, 30 <= D <= 200, D < S; the word after D may only be a unit
  // other than mm and mmhg when D ends a sentence or clause.
  bool plausible_pressure(std::size_t over) const {
    // "120 over 80" passes; "80 over 120" fails because the second number must be the smaller.
    // Without a token on both sides of "over" there is nothing to judge.
    if (over == 0 || over + 1 >= tokens_.size()) return false;
    const auto whole = [&](const FieldToken& token) -> std::optional<int> {
      const std::string_view raw = text_.substr(token.start, token.end - token.start);
      // Four digits at most keep the sum below well within int. The raw text is read, so numbers
      // given as words do not pass.
      if (raw.empty() || raw.size() > 4) return std::nullopt;
      int value = 0;
      for (char c : raw) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
      }
      return value;
    };
    const auto s = whole(tokens_[over - 1]);
    const auto d = whole(tokens_[over + 1]);
    if (!s || !d || *s < 60 || *s > 300 || *d < 30 || *d > 200 || *d >= *s) return false;
    const FieldToken& diastolic = tokens_[over + 1];
    if (over + 2 < tokens_.size() && !ends_part(diastolic)) {
      const std::string& after = tokens_[over + 2].word;
      if (is_long_unit(after) && after != "mm" && after != "mmhg") return false;
    }
    return true;
  }

  // Only spaces, commas and full stops between the two tokens.
  bool plain_gap(std::size_t before, std::size_t after) const {
    const std::string_view gap = text_.substr(tokens_[before].end, tokens_[after].start - tokens_[before].end);
    return gap.find_first_not_of(" ,.") == std::string_view::npos;
  }

  std::string spoken(std::size_t first, std::size_t last) const {
    // Cut from the dictated text rather than joined from the tokens' words, so the value keeps its
    // own case and punctuation.
    std::string value(text_.substr(tokens_[first].start, tokens_[last].end - tokens_[first].start));
    if (tokens_[first].later_piece) value = text::replace_char(value, U'-', " ");
    return value;
  }

  // --- first pass: label/value pairs ---

  struct Segment {
    bool label;
    std::size_t field;
    // Token indexes, both inclusive.
    std::size_t first;
    std::size_t last;
  };

  // Takes the stretch as label and number in strict turn, at least two pairs, in either order:
  // "pulse 72 weight 80" or "72 pulse 80 weight" when both words are labels. Whatever breaks the
  // pattern gives nothing.
  std::optional<FieldFill> labelled_pairs() const {
    std::vector<Segment> segments;
    std::size_t end_phrase_end = 0;
    std::size_t i = 0;
    while (i < tokens_.size()) {
      if (const auto nav = navigation_at(i, true)) {
        // Going to the next field or correcting one needs the pointer and history that only the
        // second pass keeps.
        if (nav->action != NavigationAction::End) return std::nullopt;
        end_phrase_end = tokens_[i + nav->tokens - 1].end;
        break;
      }
      if (stop_phrase_at(i)) break;
      // Looks among all fields, not just open ones, so that a label said twice is seen and refused
      // below.
      if (const LabelMatch label = any_label_at(i); label.field != kNone) {
        segments.push_back({true, label.field, i, i + label.tokens - 1});
        i += label.tokens;
        continue;
      }
      if (starts_number(tokens_[i])) {
        std::size_t j = i;
        while (j + 1 < tokens_.size()) {
          const FieldToken& current = tokens_[j];
          const FieldToken& next = tokens_[j + 1];
          // A plausible pressure is joined even where a comma or full stop slipped in before
          // "over".
          const bool pressure = next.word == "over" && plain_gap(j, j + 1) && plausible_pressure(j + 1);
          // Otherwise a number goes on through number words, a figure after "point" or "over", or
          // a short unit after a number in words that is not itself a label. Two figures side by
          // side become two values, which the pairing below refuses.
          const bool runs_on =
              !ends_part(current) &&
              (is_number_word(next.word) ||
               (next.begins_with_digit() && (current.word == "point" || current.word == "over")) ||
               (is_short_unit(next.word) && !current.begins_with_digit() && any_label_at(j + 1).field == kNone));
          if (!pressure && !runs_on) break;
          ++j;
        }
        // A trailing "over" or "point" has no number after it and is no part of the value, but i
        // still moves past it.
        std::size_t last = j;
        while (last > i && (tokens_[last].word == "over" || tokens_[last].word == "point")) --last;
        segments.push_back({false, kNone, i, last});
        i = j + 1;
        continue;
      }
      // Another word after a finished sentence or clause is dictation that follows the list, so
      // the pairs so far may stand. In the middle of a clause it shows that this was no list.
      if (i > 0 && ends_part(tokens_[i - 1])) break;
      return std::nullopt;
    }
    // A single pair is left to the second pass, and an odd count means a label or value without
    // its partner.
    if (segments.size() < 4 || segments.size() % 2 != 0) return std::nullopt;
    FieldFill fill{0, std::vector<std::optional<std::string>>(fields_.size())};
    // The first segment sets the order that every pair must follow.
    const bool label_first = segments.front().label;
    for (std::size_t k = 0; k < segments.size(); k += 2) {
      const Segment& label = label_first ? segments[k] : segments[k + 1];
      const Segment& value = label_first ? segments[k + 1] : segments[k];
      if (!label.label || value.label || fill.values[label.field]) return std::nullopt;
      std::string written = write_field_value(spoken(value.first, value.last), fields_[label.field]);
      // One value that does not suit its field discards the whole list, not just its pair.
      if (!passes_loose_check(fields_[label.field].name, written)) return std::nullopt;
      fill.values[label.field] = std::move(written);
    }
    // A spoken end phrase is used up with the list; without one its end is 0 and the last segment
    // decides.
    fill.consumed_end = std::max(tokens_[segments.back().last].end, end_phrase_end);
    return fill;
  }

  // --- second pass: field by field ---

  std::size_t open_from_pointer() const {
    // Looks forward only, so an open field before the pointer can be reached by its label but not
    // by a bare number.
    for (std::size_t f = pointer_; f < fields_.size(); ++f) {
      if (!filled_[f] && !skipped_[f]) return f;
    }
    return kNone;
  }

  bool all_filled() const {
    return std::all_of(filled_.begin(), filled_.end(), [](bool b) { return b; });
  }
  bool other_open(std::size_t field) const {
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (f != field && !filled_[f] && !skipped_[f]) return true;
    }
    return false;
  }

  // Never moves back: when a value is taken back, the words it was read from stay used up.
  void consume_to(std::size_t end) { consumed_end_ = std::max(consumed_end_, end); }

  // The order of the tests matters: commands come before labels, and labels before bare numbers,
  // so a word that could be both acts as the command.
  void field_by_field() {
    std::size_t i = 0;
    while (i < tokens_.size()) {
      // With every field filled only an end phrase is still taken. Skipped fields do not count as
      // filled, so the walk goes on and may yet meet their labels.
      if (all_filled()) {
        if (const auto nav = navigation_at(i, true); nav && nav->action == NavigationAction::End) {
          consume_to(tokens_[i + nav->tokens - 1].end);
          end_said_ = true;
        }
        return;
      }
      if (const auto nav = navigation_at(i, true)) {
        const std::size_t phrase_end = tokens_[i + nav->tokens - 1].end;
        if (nav->action == NavigationAction::End) {
          consume_to(phrase_end);
          end_said_ = true;
          return;
        }
        if (nav->action == NavigationAction::Next) {
          const std::size_t field = open_from_pointer();
          // With no field left to skip, the walk ends before the phrase is used up, and it stays
          // in the text.
          if (field == kNone) return;
          skipped_[field] = true;
          pointer_ = field + 1;
        } else {
          if (last_filled_ == kNone) return;
          take_back();
        }
        consume_to(phrase_end);
        i += nav->tokens;
        continue;
      }
      const bool try_label = !(tokens_[i].first_piece && !any_marked());
      if (const LabelMatch label = try_label ? open_label_at(i) : LabelMatch{}; label.field != kNone) {
        const auto next = after_label(i, label);
        if (!next) return;
        i = *next;
        continue;
      }
      // After a value that ended a sentence, bare numbers are taken for ordinary dictation;
      // commands and labels were already tried above and still work.
      if (last_ended_sentence_ || !starts_number(tokens_[i])) return;
      const std::size_t field = open_from_pointer();
      if (field == kNone) return;
      const auto next = collect(i, field, false);
      if (!next) return;
      i = *next;
    }
  }

  bool any_marked() const {
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (filled_[f] || skipped_[f]) return true;
    }
    return false;
  }

  // Needs a last filled field, which the caller checks. The pointer returns to it, so the next
  // bare number refills it; only one step is remembered, so a second correction right after ends
  // the walk.
  void take_back() {
    filled_[last_filled_] = false;
    values_[last_filled_].reset();
    pointer_ = last_filled_;
    last_filled_ = kNone;
  }

  // A label of an open field at i; the position to go on from, or nothing when the work ends.
  std::optional<std::size_t> after_label(std::size_t i, const LabelMatch& label) {
    const std::size_t field = label.field;
    std::size_t q = i + label.tokens;
    bool ended = tokens_[q - 1].sentence_end;
    // A connector is passed only when a token follows it. With a one-token label at 3 and a
    // connector at 4, the value starts at 5.
    if (q + 1 < tokens_.size() && !ended && is_connector_word(tokens_[q].word)) {
      ended = tokens_[q].sentence_end;
      ++q;
    }
    const std::size_t label_end = tokens_[q - 1].end;
    // A label with nothing after it is not used up and stays in the text.
    if (q >= tokens_.size()) return std::nullopt;
    const bool numeric = is_numeric_field(fields_[field].name);
    if (ended) return after_sentence_label(q, field, numeric, label_end);
    // A numeric field's label without a number is used up, and its field left open, only if
    // another open label, a command or a stop phrase follows. Before other words it was ordinary
    // speech, so the walk ends and the label stays.
    if (numeric && !starts_number(tokens_[q])) {
      if (open_label_at(q, field).field != kNone) {
        consume_to(label_end);
        return q;
      }
      if (!navigation_at(q, true) && !stop_phrase_at(q)) return std::nullopt;
      consume_to(label_end);
      return q;
    }
    return collect(q, field, true);
  }

  // A label that ends a sentence ("Pulse. 72"): the value is a short run that ends a sentence or
  // clause, or the take.
  std::optional<std::size_t> after_sentence_label(std::size_t q, std::size_t field, bool numeric,
                                                  std::size_t label_end) {
    // Stays empty when a command, stop phrase or other open label comes before the run has ended,
    // or when no end is found within the token limit.
    std::optional<std::size_t> run_end;
    for (std::size_t r = q; r < tokens_.size() && r - q < kSentenceLabelRun; ++r) {
      if (navigation_at(r, r == q) || stop_phrase_at(r) || open_label_at(r, field).field != kNone) break;
      if (ends_part(tokens_[r]) || r + 1 == tokens_.size()) {
        run_end = r;
        break;
      }
    }
    bool taken = false;
    if (run_end) {
      bool plain = true;
      for (std::size_t r = q; r <= *run_end; ++r) {
        const std::string& word = tokens_[r].word;
        if (!starts_number(tokens_[r]) && !(r > q && is_short_unit(word))) plain = false;
      }
      const bool label_follows = *run_end + 1 < tokens_.size() && open_label_at(*run_end + 1, field).field != kNone;
      // The run counts as the value if another open label follows it, or if it is purely numeric
      // and closes the take; a numeric field needs a purely numeric run either way. So "Pulse. 72"
      // fills the field, but "Pulse. 72 beds were free today." does not.
      taken = (label_follows || (*run_end + 1 == tokens_.size() && plain)) && (!numeric || plain);
    }
    if (taken) {
      std::string value = write_field_value(spoken(q, *run_end), fields_[field]);
      if (!passes_loose_check(fields_[field].name, value)) return std::nullopt;
      if (!value.empty()) fill(field, std::move(value), tokens_[*run_end].end);
      last_ended_sentence_ = tokens_[*run_end].sentence_end;
      return *run_end + 1;
    }
    // The label is used up without a value. The flag keeps the number that may follow from filling
    // some other field as a bare value.
    consume_to(label_end);
    last_ended_sentence_ = true;
    return q;
  }

  // Leaves pointer_ alone: only an unlabelled value moves it, so labelled values do not disturb
  // the order of the rest.
  void fill(std::size_t field, std::string value, std::size_t end) {
    values_[field] = std::move(value);
    filled_[field] = true;
    last_filled_ = field;
    consume_to(end);
  }

  // Collects a value for field from token first; the position to go on from, or nothing when the
  // work ends.
  std::optional<std::size_t> collect(std::size_t first, std::size_t field, bool labelled) {
    // A bare value is collected only from a token that starts a number, so numeric holds there. It
    // is false for labelled free text, which may run on over commas and other words.
    const bool numeric = starts_number(tokens_[first]) && (!labelled || is_numeric_field(fields_[field].name));
    const std::vector<FieldKind> kinds = field_kinds(fields_[field].name);
    const bool pressure_field = std::find(kinds.begin(), kinds.end(), FieldKind::BloodPressure) != kinds.end();
    std::size_t last = kNone;
    std::size_t next = first;
    std::optional<NavigationAction> after;
    // End of the command or spoken "comma" that closed the value, 0 when neither did; it is used
    // up but never part of the value.
    std::size_t phrase_end = 0;
    bool ends_work = false;
    bool stopped_at_dose = false;
    for (std::size_t j = first; j < tokens_.size(); ++j) {
      const FieldToken& token = tokens_[j];
      if (const auto nav = navigation_at(j, j == first)) {
        after = nav->action;
        phrase_end = tokens_[j + nav->tokens - 1].end;
        next = j + nav->tokens;
        break;
      }
      if (j > first) {
        // A labelled value may repeat its own field's label without being cut off by it.
        const LabelMatch label = labelled ? open_label_at(j, field) : open_label_at(j);
        const FieldToken& previous = tokens_[j - 1];
        const bool may_label = !token.first_piece || numeric || previous.later_piece ||
                               (starts_number(tokens_[first]) && ends_part(previous));
        if (label.field != kNone && may_label) {
          next = j;
          break;
        }
      }
      if (token.word == "comma" && (numeric || (!labelled && other_open(field)))) {
        phrase_end = token.end;
        next = j + 1;
        break;
      }
      if (numeric && j > first) {
        const FieldToken& previous = tokens_[j - 1];
        // A new figure belongs to the next field while another one is open: with two open, "72 98"
        // ends the first value at 72. With none open, the figures stay together and the checks
        // below judge them.
        if (token.begins_with_digit() &&
            (previous.begins_with_digit() || (!is_joining_word(previous.word) && !is_number_word(previous.word))) &&
            other_open(field)) {
          next = j;
          break;
        }
        // The first word that is neither number nor unit ends the walk, yet the value collected
        // before it is still checked and stored.
        if (!starts_number(token) && !is_long_unit(token.word)) {
          stopped_at_dose = is_dose_unit(token.word);
          ends_work = true;
          next = j;
          break;
        }
      }
      if (stop_phrase_at(j)) {
        ends_work = true;
        next = j;
        break;
      }
      last = j;
      next = j + 1;
      // A full stop or comma in "120. over 80" must not cut a blood pressure in two.
      const bool bridged =
          pressure_field && j + 1 < tokens_.size() && tokens_[j + 1].word == "over" && plausible_pressure(j + 1);
      if (token.sentence_end && !bridged) {
        // Only a bare value that closes a sentence stops further bare numbers; after a labelled
        // one they may go on.
        if (!labelled) last_ended_sentence_ = true;
        break;
      }
      if (token.clause_break && !bridged && (numeric || (!labelled && other_open(field)))) break;
    }
    // The value being corrected has not been stored yet, so it is simply forgotten and the pointer
    // set to its field for another try.
    if (after == NavigationAction::Correct) {
      pointer_ = field;
      consume_to(phrase_end);
      return next;
    }
    std::string value;
    std::size_t value_end = 0;
    if (last != kNone) {
      // Drops a dangling "per", "over" or "point" from a number; if only such a word is left,
      // there is no value.
      std::size_t end = last;
      while (numeric && end > first &&
             (tokens_[end].word == "per" || tokens_[end].word == "over" || tokens_[end].word == "point")) {
        --end;
      }
      if (!(numeric && (tokens_[end].word == "per" || tokens_[end].word == "over" || tokens_[end].word == "point"))) {
        value = write_field_value(spoken(first, end), fields_[field]);
        value_end = tokens_[end].end;
      }
    }
    if (!value.empty()) {
      bool passes = true;
      // Without a label nothing but the value itself speaks for the field, so the strict check
      // applies. A labelled number needs only the loose one, unless a dose unit followed it;
      // labelled free text is not checked.
      if (!labelled) {
        passes = passes_strict_check(fields_[field].name, value, false);
      } else if (numeric) {
        passes = passes_loose_check(fields_[field].name, value) &&
                 (!stopped_at_dose || passes_strict_check(fields_[field].name, value, true));
      }
      // Ends the walk before anything is used up, so the refused words, and a label right before
      // them, stay in the text.
      if (!passes) return std::nullopt;
      fill(field, std::move(value), value_end);
      if (!labelled) pointer_ = field + 1;
    }
    if (phrase_end) consume_to(phrase_end);
    if (after == NavigationAction::End) {
      end_said_ = true;
      return std::nullopt;
    }
    // Comes after the value is stored, so the words that end the walk do not cost the field its
    // value.
    if (ends_work) return std::nullopt;
    // Lies past first on every path to this line, so the walk cannot stall.
    return next;
  }

  std::string_view text_;
  const std::vector<FieldSpec>& fields_;
  std::vector<FieldToken> tokens_;
  std::vector<FieldLabels> labels_;
  std::vector<std::optional<std::string>> values_;
  std::vector<bool> filled_;
  std::vector<bool> skipped_;
  // Where the search for a bare number's field starts.
  std::size_t pointer_ = 0;
  std::size_t last_filled_ = kNone;
  // Set when a value or a label without one closed a sentence; bare numbers are refused while it
  // holds.
  bool last_ended_sentence_ = false;
  bool end_said_ = false;
  std::size_t consumed_end_ = 0;
};

}  // namespace

std::optional<FieldFill> fill_shortcut_fields(std::string_view text, std::size_t value_start, std::size_t limit,
                                              const std::vector<FieldSpec>& fields) {
  // A name that ends the text or stands right before the next shortcut leaves no words to read.
  limit = std::min(limit, text.size());
  if (fields.empty() || value_start >= limit) return std::nullopt;
  const std::size_t line_end = text.find('\n', value_start);
  // Values are taken from the rest of the line only.
  if (line_end != std::string_view::npos && line_end < limit) limit = line_end;
  // The run-together label forms of all fields, each once, which the tokeniser is given along with
  // the text.
  std::vector<std::string> glued;
  for (const FieldSpec& field : fields) {
    for (std::string& form : field_labels(field.name).glued) {
      if (std::find(glued.begin(), glued.end(), form) == glued.end()) glued.push_back(std::move(form));
    }
  }
  std::vector<FieldToken> tokens = field_tokens(text, value_start, limit, glued);
  if (tokens.empty()) return std::nullopt;
  return FieldFiller(text, fields, std::move(tokens), value_start).run();
}

}  // namespace ferrowhistle::expander
