// The Library's export files: a file the page wrote, and the export of what the Library shows,
// written by the core as it reads the records, with its cancel. Registered with the Library's.
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <utility>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "platform/user_folders.h"
#include "services/app_state/app_state.h"
#include "services/exports/export_file.h"
#include "services/library/substring_search.h"
#include "services/record_exports/export_run.h"
#include "services/record_exports/library_export.h"
#include "util/utf8.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr auto kWriteExportFile =
    command("write_export_file", Task, null, required<std::string>("path"), required<std::string>("content"));
CommandResult write_export_file(CommandContext&, const Args<kWriteExportFile>& args) {
  const auto path = args.get<"path">();
  const auto content = args.get<"content">();
  const auto allowed = platform::user_folders::export_folders();
  if (auto written = exports::write_export_file(path, content, allowed); !written) {
    return std::unexpected(written.error());
  }
  return null_answer();
}

// The export of what the Library shows, written by the core into the chosen file as it reads the
// records: the page sends the view, the format, its way of writing dates and the export's moment.
constexpr std::string_view kLibraryFormats[] = {"txt", "md", "json", "srt", "vtt"};
constexpr auto kExportLibrary =
    command("export_library", Inline, export_outcome, required<std::string>("path"),
            required<std::string>("format", one_of(kLibraryFormats)), optional<std::string>("search"),
            optional<bool>("starred"), required<nlohmann::json>("dates"), required<std::string>("exportedAt"));
void export_library(CommandContext& context, const Args<kExportLibrary>& args, Reply reply) {
  record_exports::LibraryExport request;
  const auto format = record_exports::library_format(args.get<"format">());
  if (!format) throw ArgumentError(fmt::format("invalid args `format` for command `{}`", args.command()));
  request.format = *format;
  request.view = {args.get<"search">().value_or(""), args.get<"starred">().value_or(false)};
  if (utf8::scalar_count(request.view.search) > library::kLongestSearch) {
    return reply(std::unexpected(std::string(library::kSearchTooLong)));
  }
  auto dates = record_exports::read_date_pattern(args.get<"dates">());
  if (!dates)
    throw ArgumentError(fmt::format("invalid args `dates` for command `{}`: {}", args.command(), dates.error()));
  request.dates = std::move(*dates);
  request.exported_at = args.get<"exportedAt">();
  std::filesystem::path file = args.get<"path">();
  context.runtime.spawn_blocking([db = context.state.db, &control = context.areas.exports(), &shell = context.shell(),
                                  file = std::move(file), request = std::move(request), reply = std::move(reply)] {
    const auto allowed = platform::user_folders::export_folders();
    auto outcome = record_exports::export_library(db, control, shell, {file, allowed}, request);
    reply(outcome ? CommandResult(json_answer(record_exports::to_json(*outcome))) : std::unexpected(outcome.error()));
  });
}

// Stops the running export between two records; its file is not written.
constexpr auto kCancelExport = command("cancel_export", Inline, null);
CommandResult cancel_export(CommandContext& context, const Args<kCancelExport>&) {
  context.areas.exports().request_cancel();
  return null_answer();
}

}  // namespace

void register_library_export_commands(CommandRegistry& registry) {
  registry.add<kWriteExportFile>(write_export_file);
  registry.add_deferred<kExportLibrary>(export_library);
  registry.add<kCancelExport>(cancel_export);
}

}  // namespace ferrowhistle::commands
