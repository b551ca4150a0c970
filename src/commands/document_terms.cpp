// The document terms family: scanning chosen documents for candidate terms and adding the picked ones.
#include <fmt/format.h>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "platform/desktop.h"
#include "services/database/json_fields.h"
#include "services/doc_terms/document_scan.h"
#include "services/doc_terms/document_terms_add.h"
#include "services/doc_terms/scan_worker.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// Describes one element of the terms argument for the declaration; the values themselves are
// checked in read_picked_terms.
constexpr Field kPickedTerm[] = {{"term", text}, {"kind", text}};
constexpr Type picked_term = record("PickedTerm", kPickedTerm);

constexpr std::string_view kCandidateKinds[] = {"name", "case", "acronym", "word"};
constexpr Field kDocCandidate[] = {
    {"term", text},          {"kind", one_of(kCandidateKinds)},
    {"count", integer},      {"files", integer},
    {"snippets", text_list}, {"always_on", flag},
    {"in_sets", text_list},  {"ocr", flag},
};
constexpr Type doc_candidate = record("DocCandidate", kDocCandidate);
constexpr Field kScanSkippedFile[] = {{"file", text}, {"reason", text}};
constexpr Type scan_skipped_file = shape(kScanSkippedFile);
// capped: the sentence saying where reading stopped early, or null.
constexpr Field kDocScan[] = {
    {"candidates", list_of(doc_candidate)},
    {"files_read", integer},
    {"skipped", list_of(scan_skipped_file)},
    {"words", integer},
    {"capped", nullable_text},
    {"cancelled", flag},
    {"ocr_pages", integer},
};

// The members are filled by position, so the PDF reader must stay ahead of the picture reader.
doc_terms::DocumentReaders readers_of(const CommandContext& context) {
  const platform::Desktop& desktop = context.areas.desktop;
  return {desktop.pdfs, desktop.pictures};
}

constexpr auto kScanDocuments =
    command("scan_documents", Task, record("DocScan", kDocScan), required<std::vector<std::string>>("paths"));
// A failed scan answers with the service's sentence alone. A scan that stopped early has its own
// fields in a successful answer, cancelled and capped.
CommandResult scan_documents(CommandContext& context, const Args<kScanDocuments>& args) {
  const auto paths = args.get<"paths">();
  auto result = doc_terms::run_document_scan(context.state.db, context.shell(), context.runtime, readers_of(context),
                                             context.areas.document_scan(), paths);
  if (!result) return std::unexpected(std::move(result.error()));
  return json_answer(*result);
}

// Turns the raw JSON under terms into typed picks, all or nothing. If the second of three elements
// is not an object, the throw discards the first as well, and Dispatcher::run answers with the
// error's text. An empty array is accepted and gives an empty list.
template <const auto& Decl>
std::vector<doc_terms::PickedTerm> read_picked_terms(const Args<Decl>& args) {
  namespace fields = database::json_fields;
  const auto value = args.template get<"terms">();
  // Only builds the error; the throw stays at each place of use, so the flow of the checks can be
  // read there.
  auto refuse = [&](std::string_view reason) {
    return ArgumentError(fmt::format("invalid args `terms` for command `{}`: {}", args.command(), reason));
  };
  // Iterating a JSON null visits nothing and would pass as an empty list, and an object would
  // yield its member values, so the array shape is checked before the loop.
  if (!value.is_array()) throw refuse(fields::invalid_type(value, "a sequence"));
  std::vector<doc_terms::PickedTerm> terms;
  terms.reserve(value.size());
  for (const nlohmann::json& element : value) {
    if (!element.is_object()) throw refuse(fields::invalid_type(element, "struct PickedTerm"));
    doc_terms::PickedTerm picked;
    if (auto read = fields::required_member(element, "term", picked.term, fields::as_string); !read) {
      throw refuse(read.error());
    }
    // picked is new in each round, so a kind that is left out cannot take over the previous
    // element's value.
    if (auto read = fields::optional_member(element, "kind", picked.kind, fields::as_string); !read) {
      throw refuse(read.error());
    }
    terms.push_back(std::move(picked));
  }
  return terms;
}

constexpr auto kAddDocumentTerms = command("add_document_terms", Task, term_merge_counts, required<std::string>("set"),
                                           required<nlohmann::json>("terms", list_of(picked_term)));
// Both arguments are read before the service is called, so a refused list never reaches the
// database or the engine.
CommandResult add_document_terms(CommandContext& context, const Args<kAddDocumentTerms>& args) {
  const auto set = args.get<"set">();
  const auto terms = read_picked_terms(args);
  auto added = doc_terms::add_document_terms(context.state.db, context.state.engine, context.shell(), set, terms);
  if (!added) return std::unexpected(std::move(added.error()));
  return json_answer(*added);
}

}  // namespace

// The names must be new across all families in the registry, because add goes through entry_for
// and its check for duplicates.
void register_document_terms_commands(CommandRegistry& registry) {
  registry.add<kScanDocuments>(scan_documents);
  registry.add<kAddDocumentTerms>(add_document_terms);
}

}  // namespace ferrowhistle::commands
