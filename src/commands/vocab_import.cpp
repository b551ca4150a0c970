// The word-list import family: opening a review of a word-list file, paging through it, applying
// or cancelling it; and the document scan's list of file kinds and its cancel.
#include <fmt/format.h>

#include <memory>

#include "commands/areas.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "services/doc_terms/document_scan.h"
#include "services/vocab_import/import_apply.h"
#include "services/vocab_import/import_choice.h"
#include "services/vocab_import/import_preview.h"
#include "services/vocab_import/import_review_slot.h"
#include "services/vocab_import/word_list_file.h"

namespace ferrowhistle::commands {
namespace {

// The dictionary is read on this task; the file itself on the blocking pool, which answers.
void vocab_import_preview(CommandContext& context, const CommandArgs& args, Reply reply) {
  const auto path = args.required<std::string>("path");
  const auto categories = vocab_import::known_categories(args.required<std::vector<std::string>>("categories"));
  auto start = vocab_import::begin_import_preview(context.state);
  if (!start) return reply(std::unexpected(std::move(start.error())));
  auto started = std::make_shared<vocab_import::PreviewStart>(std::move(*start));
  context.runtime.spawn_blocking([&slot = context.areas.import_review, path, categories, started, reply] {
    std::expected<vocab_import::ParsedWordList, vocab_import::WordListError> parsed;
    try {
      parsed = vocab_import::read_word_list_file(path, categories);
    } catch (const std::exception& error) {
      return reply(std::unexpected(fmt::format("Reading the file stopped: {}", error.what())));
    }
    if (!parsed) return reply(std::unexpected(vocab_import::display(parsed.error())));
    reply(json_answer(vocab_import::open_import_review(slot, path, std::move(*parsed), std::move(*started))));
  });
}

CommandResult vocab_import_view(CommandContext& context, const CommandArgs& args) {
  const vocab_import::ReviewPageRequest request{
      .token = args.required<std::string>("token"),
      .set = args.optional<std::string>("set"),
      .status = args.optional<std::string>("status"),
      .search = args.optional<std::string>("search"),
      .offset = args.required<std::uint64_t>("offset"),
      .limit = args.required<std::uint64_t>("limit"),
  };
  auto page = context.areas.import_review.view(request);
  if (!page) return std::unexpected(std::move(page.error()));
  return json_answer(*page);
}

CommandResult vocab_import_cancel(CommandContext& context, const CommandArgs&) {
  context.areas.import_review.cancel();
  return null_answer();
}

CommandResult vocab_import_apply(CommandContext& context, const CommandArgs& args) {
  auto choice = vocab_import::read_import_choice(args.required<nlohmann::json>("choice"));
  if (!choice) {
    throw ArgumentError(fmt::format("invalid args `choice` for command `{}`: {}", args.command(), choice.error()));
  }
  auto applied = vocab_import::apply_import_review(context.state, context.shell, context.areas.import_review, *choice);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return json_answer(vocab_import::apply_result_json(*applied));
}

CommandResult document_scan_types(CommandContext&, const CommandArgs&) {
  return json_answer(nlohmann::ordered_json(doc_terms::document_scan_types()));
}

CommandResult cancel_document_scan(CommandContext& context, const CommandArgs&) {
  context.areas.document_scan.request_cancel();
  return null_answer();
}

}  // namespace

void register_vocab_import_commands(CommandRegistry& registry) {
  registry.add_deferred("vocab_import_preview", vocab_import_preview);
  registry.add("vocab_import_view", vocab_import_view);
  registry.add("vocab_import_cancel", vocab_import_cancel);
  registry.add("vocab_import_apply", vocab_import_apply);
  registry.add("document_scan_types", document_scan_types);
  registry.add("cancel_document_scan", cancel_document_scan);
}

}  // namespace ferrowhistle::commands
