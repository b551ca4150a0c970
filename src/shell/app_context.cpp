#include "shell/app_context.h"

#include <QFile>
#include <QString>

#include <stdexcept>

#include "platform/shell.h"
#include "util/edition.h"
#include "util/text_case.h"

namespace ferrowhistle::shell {

std::string product_name() {
  if (edition::kEdition == "general") return "Ferrowhistle";
  std::string name = "Ferrowhistle " + std::string(edition::kEdition);
  const std::size_t first = std::string("Ferrowhistle ").size();
  name[first] = text::ascii_upper(name[first]);
  return name;
}

AppContext create_app_context() {
  AppContext context{product_name(), std::string(edition::application_id()), {}};

  WindowDefinition main;
  main.label = std::string(platform::kMainWindow);
  main.page = "index.html";
  main.title = context.product_name;
  main.size = {800, 600};
  main.minimum_size = WindowSize{320, 300};
  main.decorations = false;
  main.transparent = true;
  // Centred the first time it shows: a desktop that does not place new windows itself would put it
  // in the top left corner of the screen.
  main.centred = true;

  WindowDefinition overlay;
  overlay.label = std::string(platform::kOverlayWindow);
  overlay.page = "overlay.html";
  // Never shown (no title bar, no taskbar entry), but the desktop picks the window by it.
  overlay.title = "Dictation status";
  overlay.size = {480, 56};
  overlay.position = WindowPosition{600, 80};
  overlay.resizable = false;
  overlay.decorations = false;
  overlay.transparent = true;
  overlay.shadow = false;
  overlay.always_on_top = true;
  overlay.skip_taskbar = true;
  overlay.focus_on_create = false;

  WindowDefinition recall;
  recall.label = std::string(platform::kRecallWindow);
  recall.page = "recall.html";
  recall.title = "Quick Recall";
  recall.size = {400, 480};
  recall.centred = true;
  recall.resizable = false;
  recall.decorations = false;
  recall.transparent = true;
  recall.always_on_top = true;
  recall.skip_taskbar = true;

  context.windows = {main, overlay, recall};
  for (const WindowDefinition& window : context.windows) {
    const QString resource = QString("%1/%2").arg(kPagesResourceRoot, QString::fromStdString(window.page));
    if (!QFile::exists(resource)) {
      throw std::runtime_error("the page " + window.page + " of the window " + window.label + " is not embedded");
    }
  }
  return context;
}

}  // namespace ferrowhistle::shell
