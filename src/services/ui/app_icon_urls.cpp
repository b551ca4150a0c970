/*
 * Turns an application name into a PNG data URL and remembers the outcome under the trimmed name.
 * A name not yet in the cache is looked up on the shell's main thread while the calling thread
 * waits on a future. The cache is locked just for the read and the write, not during the wait, so
 * two threads may look up the same new name at once and the later one overwrites the entry.
 */
#include "services/ui/app_icon_urls.h"

#include <openssl/evp.h>

#include <future>
#include <memory>
#include <vector>

#include "platform/app_icons.h"
#include "platform/shell.h"
#include "util/trim.h"

namespace ferrowhistle::ui {

std::string png_data_url(const std::vector<std::uint8_t>& png) {
  // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a closing
  // NUL: 10 bytes need 4 * 4 + 1 = 17, and the resize to the returned 16 cuts the NUL off.
  std::string encoded(4 * ((png.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), png.data(), static_cast<int>(png.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return std::string(kPngDataUrlPrefix) + encoded;
}

std::expected<std::optional<std::string>, std::string> app_icon_data_url(platform::Shell& shell,
                                                                         platform::AppIcons* icons,
                                                                         std::string_view name, AppIconCache& cache,
                                                                         std::chrono::milliseconds wait) {
  const std::string trimmed(text::trim_white_space(name));
  if (trimmed.empty() || trimmed.size() > kMaxAppNameBytes) return std::nullopt;
  {
    auto entries = cache.lock();
    // A stored nullopt is a hit too, so a name known to have no icon is not looked up again.
    if (const auto it = entries->find(trimmed); it != entries->end()) return it->second;
  }
  using Png = std::optional<std::vector<std::uint8_t>>;
  auto channel = std::make_shared<std::promise<Png>>();
  std::future<Png> answer = channel->get_future();
  // The task has its own share of the promise and its own copy of the name, because it may run
  // after the wait below has ended.
  const auto asked = shell.run_on_main_thread(
      [channel, icons, trimmed] { channel->set_value(icons != nullptr ? icons->icon_png(trimmed) : std::nullopt); });
  if (!asked) return std::unexpected(asked.error());
  channel.reset();  // a lookup the shell drops unrun reads as a closed channel

  std::optional<std::string> url;
  if (answer.wait_for(wait) == std::future_status::ready) {
    try {
      if (Png png = answer.get(); png && !png->empty()) url = png_data_url(*png);
    } catch (const std::future_error&) {
      // Closed without an answer: no icon.
    }
  }
  // A timeout or an empty image is stored as nullopt; an answer that comes later is dropped with
  // the promise.
  cache.lock()->insert_or_assign(trimmed, url);
  return url;
}

}  // namespace ferrowhistle::ui
