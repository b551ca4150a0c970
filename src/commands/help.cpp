// The Help view's videos: the list and one video's playable address, fetched on the blocking pool.
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/task_runtime.h"
#include "platform/paths.h"
#include "services/help/help_videos.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

// The tables here build on one another, innermost first: a video record, the list of them, the
// manifest holding that list, then the reply wrapping the manifest. Each is a constexpr
// initialiser using the one before, so the order of declaration matters.
constexpr Field kHelpVideo[] = {
    {"id", text},
    {"title", text},
    {"duration", number},
    {"editions", text_list},
    {"platforms", text_list},
    {"poster", nullable_text},
    {"updated", nullable_text},
};
constexpr Type help_video = record("HelpVideo", kHelpVideo);
constexpr Type help_videos = list_of(help_video);
constexpr Field kHelpManifestFields[] = {{"version", integer}, {"updated", nullable_text}, {"videos", help_videos}};
constexpr Field kHelpManifestReply[] = {
    {"manifest", shape(kHelpManifestFields)}, {"offline", flag}, {"fetchedAt", nullable_text}};
constexpr Type help_manifest_reply = record("HelpManifestReply", kHelpManifestReply);
constexpr Field kHelpVideoUrlFields[] = {{"url", text}, {"posterUrl", nullable_text}, {"expiresAt", integer}};

constexpr auto kHelpManifest = command("help_manifest", Task, help_manifest_reply);
void help_manifest(CommandContext& context, const Args<kHelpManifest>&, Reply reply) {
  // The task can run after this function has returned, so it captures what it needs instead of
  // context. The clock is held by reference and must outlive the task.
  context.runtime.spawn_blocking([&clock = context.runtime.clock(), reply = std::move(reply)] {
    std::optional<std::filesystem::path> cache_file;
    // Without an app data folder cache_file stays empty, and the manifest is still asked for, just
    // with no cache path.
    if (const auto folder = platform::paths::app_data_folder()) cache_file = help::help_cache_file(*folder);
    auto server = help::configured_help_server();
    reply(json_answer(help::help_manifest_reply_json(help::help_manifest(server, cache_file, clock))));
  });
}

constexpr auto kHelpVideoUrl = command("help_video_url", Task, record("HelpVideoUrl", kHelpVideoUrlFields),
                                       required<std::string>("id"), required<std::string>("edition"));
void help_video_url(CommandContext& context, const Args<kHelpVideoUrl>& args, Reply reply) {
  // Both arguments are taken out of args here because args is only a reference to the caller's
  // object.
  context.runtime.spawn_blocking([id = args.get<"id">(), edition = args.get<"edition">(), reply = std::move(reply)] {
    auto server = help::configured_help_server();
    const auto video = help::help_video_url(server, id, edition);
    // Exactly one of the two branches answers, so reply is called once for each request.
    if (!video) {
      reply(std::unexpected(video.error()));
    } else {
      reply(json_answer(help::help_video_url_json(*video)));
    }
  });
}

}  // namespace

// Both handlers take a Reply and answer later from the blocking pool, hence add_deferred.
void register_help_commands(CommandRegistry& registry) {
  registry.add_deferred<kHelpManifest>(help_manifest);
  registry.add_deferred<kHelpVideoUrl>(help_video_url);
}

}  // namespace ferrowhistle::commands
