#include "shell/page_permissions.h"

#include <QPointer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include "shell/app_context.h"

namespace ferrowhistle::shell {

bool page_may_use(const QUrl& origin, QWebEnginePage::Feature feature) {
  if (origin.scheme() != QLatin1String(kPageScheme) || origin.host() != QLatin1String("app")) return false;
  return feature == QWebEnginePage::Notifications || feature == QWebEnginePage::MediaAudioCapture;
}

namespace {

// The user's Notifications setting where the pages keep it: the main page's store in local
// storage, under the edition's "…-storage" key. The first store that holds it wins; on until
// stored, as the pages' default is.
constexpr auto kNotificationsSetting = R"JS((() => {
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (!key || !key.endsWith('-storage')) continue;
    try {
      const on = JSON.parse(localStorage.getItem(key))?.state?.settings?.notifications;
      if (typeof on === 'boolean') return on;
    } catch {}
  }
  return true;
})())JS";

// Granted while the setting is on, refused while it is off. The refusal is forgotten at once: kept,
// it would answer the request that turning the switch on makes, and the switch would turn itself
// back off.
void answer_from_notifications_setting(QWebEnginePage& page, const QUrl& origin) {
  page.runJavaScript(
      QString::fromLatin1(kNotificationsSetting), QWebEngineScript::ApplicationWorld,
      [page = QPointer<QWebEnginePage>(&page), origin](const QVariant& on) {
        if (page.isNull()) return;
        if (on.toBool()) {
          page->setFeaturePermission(origin, QWebEnginePage::Notifications, QWebEnginePage::PermissionGrantedByUser);
          return;
        }
        page->setFeaturePermission(origin, QWebEnginePage::Notifications, QWebEnginePage::PermissionDeniedByUser);
        page->setFeaturePermission(origin, QWebEnginePage::Notifications, QWebEnginePage::PermissionUnknown);
      });
}

}  // namespace

void answer_permission_requests(QWebEnginePage& page) {
  QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, &page,
                   [&page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     if (!page_may_use(origin, feature)) {
                       page.setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     } else if (feature == QWebEnginePage::Notifications) {
                       answer_from_notifications_setting(page, origin);
                     } else {
                       page.setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
                     }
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
