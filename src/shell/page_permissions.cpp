#include "shell/page_permissions.h"

#include <QWebEngineNotification>
#include <QWebEngineProfile>

#include "shell/app_context.h"

namespace ferrowhistle::shell {

bool page_may_use(const QUrl& origin, QWebEnginePage::Feature feature) {
  if (origin.scheme() != QLatin1String(kPageScheme) || origin.host() != QLatin1String("app")) return false;
  return feature == QWebEnginePage::Notifications || feature == QWebEnginePage::MediaAudioCapture;
}

void answer_permission_requests(QWebEnginePage& page) {
  QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                   [&page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page.setFeaturePermission(origin, feature,
                                               page_may_use(origin, feature) ? QWebEnginePage::PermissionGrantedByUser
                                                                             : QWebEnginePage::PermissionDeniedByUser);
                   });
}

void present_notifications(QWebEngineProfile& profile, NoticeSender show) {
  profile.setNotificationPresenter([show = std::move(show)](std::unique_ptr<QWebEngineNotification> notification) {
    // The page sees its notification shown; the desktop shows it from here on.
    notification->show();
    show(platform::Notice{notification->title().toStdString(), notification->message().toStdString()});
  });
}

}  // namespace ferrowhistle::shell
