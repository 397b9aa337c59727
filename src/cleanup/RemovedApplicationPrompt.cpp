/*
 * Turns a removed-application report into a notification and a modal alert, both of which can lead
 * to the same review. install connects the manager's and the notifications' signals. The alert's
 * answer and a notification click end in review, which asks for the cleanup page and then starts
 * the leftover scan. Steps are put off with zero timers so that a signal's sender gets control
 * back before a modal alert or a scan begins.
 */
#include "cleanup/RemovedApplicationPrompt.h"

#include "core/Localization.h"
#include "cleanup/DiskCleanupManager.h"
#include "platform/UserNotifications.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

namespace {
// The desktop-file id, under the key's stored name.
const char* const kDesktopIdKey = "bundleIdentifier";
const char* const kAppNameKey = "appName";

QString reviewText() {
    return locDirect(QStringLiteral("Przejrzyj pozostałości"), QStringLiteral("Review Leftovers"));
}
}  // namespace

RemovedApplicationPrompt::RemovedApplicationPrompt(DiskCleanupManager& manager, UserNotifications* notifications,
                                                   std::function<bool(const LeftoversAlert&)> askToReview,
                                                   QObject* parent)
    : QObject(parent), m_manager(manager), m_notifications(notifications),
      m_askToReview(std::move(askToReview)) {}

// Calling this again is harmless, since the unique connections are not made twice.
void RemovedApplicationPrompt::install() {
    connect(&m_manager, &DiskCleanupManager::applicationTrashed, this,
            &RemovedApplicationPrompt::handleRemovedApplication, Qt::UniqueConnection);
    if (m_notifications)
        connect(m_notifications, &UserNotifications::activated, this,
                &RemovedApplicationPrompt::handleNotificationResponse, Qt::UniqueConnection);
}

UserNotification RemovedApplicationPrompt::notificationFor(const TrashedApplication& app) {
    UserNotification n;
    n.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    n.title = locDirect(QStringLiteral("Wykryto usunięcie: "), QStringLiteral("Removal detected: ")) + app.name;
    n.body = locDirect(QStringLiteral("Aplikacja ") + app.name + QStringLiteral(" została usunięta. Zobacz powiązane pliki."),
                       app.name + QStringLiteral(" was removed. Review associated files."));
    n.categoryIdentifier = QString::fromLatin1(kCategory);
    // The notification carries the id and the name itself, so a later click needs no state kept in
    // this object.
    n.userInfo = {{kDesktopIdKey, app.desktopId}, {kAppNameKey, app.name}};
    n.playsSound = true;
    // The category travels as the notification's action, so choosing it leads to the review too.
    n.actions = {{QString::fromLatin1(kCategory), reviewText()}};
    return n;
}

LeftoversAlert RemovedApplicationPrompt::alertFor(const TrashedApplication& app) {
    return {locDirect(QStringLiteral("Wykryto usunięcie: "), QStringLiteral("Application removed: ")) + app.name,
            locDirect(QStringLiteral("Aplikacja została usunięta z dysku. Czy chcesz sprawdzić i przenieść do Kosza jej "
                                     "pozostałości (pamięć podręczna, dane i ustawienia) z folderów użytkownika?"),
                      QStringLiteral("The application was removed from disk. Would you like to scan and move its "
                                     "leftovers (caches, data, preferences) to Trash?")),
            reviewText(), locDirect(QStringLiteral("Pomiń"), QStringLiteral("Skip"))};
}

void RemovedApplicationPrompt::handleRemovedApplication(const TrashedApplication& application) {
    QTimer::singleShot(0, this, [this, application] {
        // The notification goes first, because the alert holds up this function until it is
        // answered.
        if (m_notifications) m_notifications->deliver(notificationFor(application));
        promptAppLeftovers(application);
    });
}

void RemovedApplicationPrompt::promptAppLeftovers(const TrashedApplication& application) {
    // A modal alert can keep events running, so a second report may come in here while the first
    // is open.
    if (m_currentlyPromptingApp == application.desktopId) return;
    m_currentlyPromptingApp = application.desktopId;
    // This object may be destroyed while the alert is open. After that no member may be touched,
    // not even to reset the current application.
    QPointer<RemovedApplicationPrompt> self(this);
    // Without a callback the answer counts as "skip".
    const bool chosen = m_askToReview && m_askToReview(alertFor(application));
    if (!self) return;
    if (chosen) review(application);
    m_currentlyPromptingApp.reset();
}

void RemovedApplicationPrompt::handleNotificationResponse(const UserNotification& notification, const QString&) {
    if (notification.categoryIdentifier != QLatin1String(kCategory)) return;
    const QVariant identifier = notification.userInfo.value(kDesktopIdKey);
    const QVariant name = notification.userInfo.value(kAppNameKey);
    // A missing key gives an invalid QVariant, which fails this test too, so no review starts with
    // an incomplete application.
    if (identifier.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString) return;
    const TrashedApplication application{name.toString(), identifier.toString()};
    QTimer::singleShot(0, this, [this, application] { review(application); });
}

void RemovedApplicationPrompt::review(const TrashedApplication& application) {
    emit cleanupPageRequested();
    QPointer<DiskCleanupManager> manager(&m_manager);
    // The scan waits for the next turn of the event loop, after the page request has been handled.
    // The manager may be gone by then, hence the QPointer.
    QTimer::singleShot(0, this, [manager, application] {
        if (manager) manager->scanLeftovers(application);
    });
}
