// The word-list import family: opening a review of a word-list file, paging through it, applying
// or cancelling it; and the document scan's list of file kinds and its cancel.
#include <fmt/format.h>

#include <memory>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/log.h"
#include "core/task_runtime.h"
#include "services/doc_terms/document_scan.h"
#include "services/vocab_import/import_apply.h"
#include "services/vocab_import/import_choice.h"
#include "services/vocab_import/import_preview.h"
#include "services/vocab_import/import_review_slot.h"
#include "services/vocab_import/word_list_file.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr log::Logger kLog{"ferrowhistle::commands::vocab_import"};

// The names a preview may give as its format; a reader that reports a new one needs it added here
// to keep the declared answer true.
constexpr std::string_view kWordListFormats[] = {"ferrowhistle", "word_list", "dragon_list", "dragon_xml",
                                                 "csv",          "tab_text",  "excel"};
constexpr Field kSkippedLine[] = {{"line", integer}, {"text", text}, {"reason", text}};
constexpr Type skipped_line = shape(kSkippedLine);
// rows: how many rows the file gave; the rows themselves come page by page.
constexpr Field kWordListPreview[] = {
    {"token", text},
    {"file_name", text},
    {"format", one_of(kWordListFormats)},
    {"format_label", text},
    {"encoding", text},
    {"rows", integer},
    {"skipped", list_of(skipped_line)},
    {"skipped_total", integer},
    {"alternatives_capped", integer},
    {"notes", text_list},
    {"keeps_file_settings", flag},
    {"own_categories", integer},
    {"own_sets", integer},
    {"prompt_terms_now", integer},
    {"context_limit", integer},
    {"alternatives_limit", integer},
};

// The same four names are the keys of kWordListCounts, so a new status belongs in both.
constexpr std::string_view kWordListStatuses[] = {"new", "existing", "duplicate", "deleted"};
constexpr Field kWordListRow[] = {
    {"id", integer},
    {"line", integer},
    {"term", text},
    {"alternatives", text_list},
    {"category", nullable_text},
    {"set", nullable_text},
    {"status", one_of(kWordListStatuses)},
};
constexpr Type word_list_row = record("WordListRow", kWordListRow);
constexpr Field kWordListCounts[] = {
    {"new", integer}, {"existing", integer}, {"duplicate", integer}, {"deleted", integer}};
constexpr Type word_list_counts = shape(kWordListCounts);
constexpr Field kWordListPage[] = {
    {"counts", word_list_counts}, {"matching", integer}, {"rows", list_of(word_list_row)}};

constexpr Type integer_list = list_of(integer);
// Null may stand in for the whole list, not for a number inside it, so null and an empty list
// remain two different inputs.
constexpr Type nullable_integer_list = nullable(integer_list);
// Sent as a record; the core also reads the same fields given as a list in this order.
constexpr Field kImportChoice[] = {
    {"token", text},
    {"category", text},
    {"set", nullable_text, true},
    {"use_in_prompt", flag},
    {"restore_deleted", flag, true},
    {"excluded", nullable_integer_list, true},
    {"only", nullable_integer_list, true},
};
constexpr Field kWordListApplied[] = {
    {"added", integer},           {"merged", integer},       {"already", integer},  {"duplicates", integer},
    {"deleted_skipped", integer}, {"restored", integer},     {"unticked", integer}, {"invalid", integer},
    {"sets_created", text_list},  {"prompt_terms", integer},
};

constexpr auto kVocabImportPreview =
    command("vocab_import_preview", Task, record("WordListPreview", kWordListPreview), required<std::string>("path"),
            required<std::vector<std::string>>("categories"));
// The dictionary is read on this task; the file itself on the blocking pool, which answers.
void vocab_import_preview(CommandContext& context, const Args<kVocabImportPreview>& args, Reply reply) {
  const auto path = args.get<"path">();
  const auto categories = vocab_import::known_categories(args.get<"categories">());
  auto start = vocab_import::begin_import_preview(context.state.db);
  // A failed start is answered at once, and no pool task is started for the file.
  if (!start) return reply(std::unexpected(std::move(start.error())));
  // The shared pointer lets the closure be copied without copying the start value, and lets a
  // lambda that is not mutable still move the value out. That move makes the closure good for one
  // run only.
  auto started = std::make_shared<vocab_import::PreviewStart>(std::move(*start));
  // The path, categories and reply are copied in because this handler may return before the file
  // is read; slot is a reference, so the import review must outlive the task.
  context.runtime.spawn_blocking([&slot = context.areas.import_review(), path, categories, started, reply] {
    std::expected<vocab_import::ParsedWordList, vocab_import::WordListError> parsed;
    // Only the reading is guarded. An exception's text goes to the log and the page gets a fixed,
    // readable message, whereas a WordListError returned by the reader is shown through its own
    // display text.
    try {
      parsed = vocab_import::read_word_list_file(path, categories);
    } catch (const std::exception& error) {
      kLog.warn("Reading the word list stopped: {}", error.what());
      return reply(std::unexpected(std::string(
          "That word list could not be read; save it again as a plain text or CSV file, then import that.")));
    }
    if (!parsed) return reply(std::unexpected(vocab_import::display(parsed.error())));
    // Reached only with a parsed list, so a file that fails to read opens no review. The list and
    // the start value are both handed over by move.
    reply(json_answer(vocab_import::open_import_review(slot, path, std::move(*parsed), std::move(*started))));
  });
}

constexpr auto kVocabImportView =
    command("vocab_import_view", Inline, record("WordListPage", kWordListPage), required<std::string>("token"),
            optional<std::string>("set"), optional<std::string>("status"), optional<std::string>("search"),
            required<std::uint64_t>("offset"), required<std::uint64_t>("limit"));
// The three filters stay optional all the way down, so one that is left out is not turned into an
// empty text. Offset and limit are passed on as given.
CommandResult vocab_import_view(CommandContext& context, const Args<kVocabImportView>& args) {
  const vocab_import::ReviewPageRequest request{
      .token = args.get<"token">(),
      .set = args.get<"set">(),
      .status = args.get<"status">(),
      .search = args.get<"search">(),
      .offset = args.get<"offset">(),
      .limit = args.get<"limit">(),
  };
  auto page = context.areas.import_review().view(request);
  if (!page) return std::unexpected(std::move(page.error()));
  return json_answer(*page);
}

constexpr auto kVocabImportCancel = command("vocab_import_cancel", Inline, null);
// Takes no token, unlike viewing and applying, so it cannot be aimed at one particular review, and
// it answers null whatever the slot held.
CommandResult vocab_import_cancel(CommandContext& context, const Args<kVocabImportCancel>&) {
  context.areas.import_review().cancel();
  return null_answer();
}

constexpr auto kVocabImportApply = command("vocab_import_apply", Task, record("WordListApplied", kWordListApplied),
                                           required<nlohmann::json>("choice", record("ImportChoice", kImportChoice)));
CommandResult vocab_import_apply(CommandContext& context, const Args<kVocabImportApply>& args) {
  auto choice = vocab_import::read_import_choice(args.get<"choice">());
  // A choice that cannot be read counts as a bad argument and is thrown as ArgumentError; a choice
  // that reads well but cannot be applied comes back as an ordinary error below.
  if (!choice) {
    throw ArgumentError(fmt::format("invalid args `choice` for command `{}`: {}", args.command(), choice.error()));
  }
  // The review slot goes along with the choice because the choice carries only a token and the
  // user's picks; the parsed rows were handed to the review when it was opened.
  auto applied = vocab_import::apply_import_review(context.state.db, context.state.engine, context.shell(),
                                                   context.areas.import_review(), *choice);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return json_answer(vocab_import::apply_result_json(*applied));
}

constexpr auto kDocumentScanTypes = command("document_scan_types", Inline, text_list);
CommandResult document_scan_types(CommandContext&, const Args<kDocumentScanTypes>&) {
  // Converted straight from the scanner's own list, so the kinds offered to the page cannot drift
  // from it.
  return json_answer(nlohmann::ordered_json(doc_terms::document_scan_types()));
}

constexpr auto kCancelDocumentScan = command("cancel_document_scan", Inline, null);
// Does not look at whether a scan was running, so the null answer says only that the request was
// made.
CommandResult cancel_document_scan(CommandContext& context, const Args<kCancelDocumentScan>&) {
  context.areas.document_scan().request_cancel();
  return null_answer();
}

}  // namespace

void register_vocab_import_commands(CommandRegistry& registry) {
  // Deferred because the file is read on the pool, where the reply is then sent; the other
  // handlers here return their answer.
  registry.add_deferred<kVocabImportPreview>(vocab_import_preview);
  registry.add<kVocabImportView>(vocab_import_view);
  registry.add<kVocabImportCancel>(vocab_import_cancel);
  registry.add<kVocabImportApply>(vocab_import_apply);
  registry.add<kDocumentScanTypes>(document_scan_types);
  registry.add<kCancelDocumentScan>(cancel_document_scan);
}

}  // namespace ferrowhistle::commands
