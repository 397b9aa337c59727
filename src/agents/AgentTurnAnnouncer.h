#pragma once

#include "agents/AIAgentConfiguration.h"
#include "agents/AgentFinishedTurn.h"
#include "core/Clock.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class UserNotifications;

// Tells the user that an agent finished a turn, as the configuration asks: a desktop notification
// (its sound played here when the notification service refuses it), the short alert alone, and the
// on-screen banner for a few seconds. The monitor owns it and hands it the turns. Main thread only.
class AgentTurnAnnouncer : public QObject {
    Q_OBJECT
public:
    struct Services {
        UserNotifications* notifications = nullptr;  // none: no notification, the sound rule applies
        std::shared_ptr<Clock> clock;
        std::function<void()> playSound;  // the short alert of a finished turn
    };
    static constexpr qint64 kBannerMs = 6000;

    // `configuration` is the monitor's, read at each announcement.
    AgentTurnAnnouncer(Services services, const AIAgentConfiguration& configuration, QObject* parent = nullptr);

    void announce(const AgentFinishedTurn& turn);
    // A sample turn on the banner, with the sound when it is on; never a notification.
    void preview();
    // Project, duration and tokens, the way the notification and the banner say them.
    static QString detail(const AgentFinishedTurn& turn);

    const std::optional<AgentFinishedTurn>& lastFinished() const { return m_lastFinished; }
    // The banner of the last announcement while it is to be shown; a view shows it.
    struct Banner {
        QString title;
        QString text;
    };
    const std::optional<Banner>& banner() const { return m_banner; }

signals:
    // A turn was announced: lastFinished() changed.
    void announced();
    void bannerChanged();

private:
    void showBanner(const QString& title, const QString& text);
    void onDeliveryFinished(const QString& identifier, bool accepted);

    Services m_services;
    const AIAgentConfiguration& m_configuration;
    std::optional<AgentFinishedTurn> m_lastFinished;
    std::optional<Banner> m_banner;
    std::unique_ptr<Clock::Timer> m_bannerTimer;
    QSet<QString> m_soundOnRefusal;  // notifications whose sound must be played here if refused
};
