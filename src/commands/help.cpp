// The Help view's videos: the list and one video's playable address, fetched on the blocking pool.
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/paths.h"
#include "services/help/help_videos.h"

namespace ferrowhistle::commands {
namespace {

void help_manifest(CommandContext& context, const CommandArgs&, Reply reply) {
  context.runtime.spawn_blocking([&clock = context.runtime.clock(), reply = std::move(reply)] {
    std::optional<std::filesystem::path> cache_file;
    if (const auto folder = platform::paths::app_data_folder()) cache_file = help::help_cache_file(*folder);
    auto server = help::configured_help_server();
    reply(json_answer(help::help_manifest_reply_json(help::help_manifest(server, cache_file, clock))));
  });
}

void help_video_url(CommandContext& context, const CommandArgs& args, Reply reply) {
  context.runtime.spawn_blocking([id = args.required<std::string>("id"),
                                  edition = args.required<std::string>("edition"), reply = std::move(reply)] {
    auto server = help::configured_help_server();
    const auto video = help::help_video_url(server, id, edition);
    if (!video) {
      reply(std::unexpected(video.error()));
    } else {
      reply(json_answer(help::help_video_url_json(*video)));
    }
  });
}

}  // namespace

void register_help_commands(CommandRegistry& registry) {
  registry.add_deferred("help_manifest", help_manifest);
  registry.add_deferred("help_video_url", help_video_url);
}

}  // namespace ferrowhistle::commands
