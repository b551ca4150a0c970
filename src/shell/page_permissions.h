#pragma once
// What the webview's pages may use of the desktop: the program's own pages may show
// notifications (through the desktop's notification service) while the user's Notifications
// setting is on, and hear the microphone; any other origin gets neither, nor any other feature.
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

#include "platform/notifications.h"

class QWebEngineProfile;

namespace ferrowhistle::shell {

// Whether the page at `origin` may use `feature`.
bool page_may_use(const QUrl& origin, QWebEnginePage::Feature feature);

// Answers every permission request of the page as page_may_use says; notifications as the
// user's Notifications setting says.
void answer_permission_requests(QWebEnginePage& page);

// Hands each notification of the profile's pages to `show`, which may take its time: it runs
// away from the window thread.
using NoticeSender = std::function<void(platform::Notice)>;
void present_notifications(QWebEngineProfile& profile, NoticeSender show);

}  // namespace ferrowhistle::shell
