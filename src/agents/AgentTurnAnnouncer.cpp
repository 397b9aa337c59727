/*
 * Turns a finished agent turn into a notification, a sound and a banner. announce() stores the
 * turn, signals it, then takes each channel the configuration allows; a sound that goes with a
 * notification is remembered by identifier until onDeliveryFinished() learns the outcome.
 * preview() uses only the banner and the sound.
 */
#include "agents/AgentTurnAnnouncer.h"

#include "agents/AIAgentKind.h"
#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "platform/UserNotifications.h"

#include <QUuid>

AgentTurnAnnouncer::AgentTurnAnnouncer(Services services, const AIAgentConfiguration& configuration, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_configuration(configuration) {
    // showBanner() and preview() use the clock unchecked, so there must be one.
    if (!m_services.clock) m_services.clock = Clock::system();
    if (m_services.notifications)
        connect(m_services.notifications, &UserNotifications::deliveryFinished, this,
                &AgentTurnAnnouncer::onDeliveryFinished);
}

QString AgentTurnAnnouncer::detail(const AgentFinishedTurn& turn) {
    QStringList parts;
    if (!turn.project.isEmpty()) parts << turn.project;
    parts << DisplayFormat::duration(turn.duration);
    // A turn without tokens shows no count, and an empty project drops out together with its
    // separator.
    if (turn.tokens > 0)
        parts << DisplayFormat::tokens(turn.tokens) + locDirect(QStringLiteral(" tokenów"), QStringLiteral(" tokens"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

void AgentTurnAnnouncer::announce(const AgentFinishedTurn& turn) {
    m_lastFinished = turn;
    emit announced();
    const QString name = turn.accountName.value_or(AIAgentKinds::displayName(turn.kind));
    const QString title = locDirect(name + QStringLiteral(" skończył pracę"), name + QStringLiteral(" finished"));
    const QString text = detail(turn);
    // A copy, so that the later steps follow the same settings even if the monitor's change
    // meanwhile.
    const AIAgentConfiguration config = m_configuration;
    if (config.notifyOnFinish && m_services.notifications) {
        UserNotification n;
        n.identifier = QStringLiteral("tolvane.ai-agent.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        n.title = title;
        n.body = text;
        n.threadIdentifier = QStringLiteral("tolvane.ai-agents");
        n.playsSound = config.playSound;
        // Without a notification service the sound would be lost with the notification.
        if (config.playSound) m_soundOnRefusal.insert(n.identifier);
        // The identifier is filed before this call, so an outcome reported during it still finds
        // its entry.
        m_services.notifications->deliver(n);
    } else if (config.playSound && m_services.playSound) {
        m_services.playSound();
    }
    if (config.showBanner) showBanner(title, text);
}

void AgentTurnAnnouncer::onDeliveryFinished(const QString& identifier, bool accepted) {
    // False for silent notifications and for those sent by others; removing the entry also keeps a
    // second report from sounding again.
    if (!m_soundOnRefusal.remove(identifier)) return;
    if (!accepted && m_services.playSound) m_services.playSound();
}

void AgentTurnAnnouncer::showBanner(const QString& title, const QString& text) {
    m_banner = Banner{title, text};
    emit bannerChanged();
    m_bannerTimer = m_services.clock->singleShot(kBannerMs, [this] {
        // Queued, so the banner is cleared from this object's event loop and not within the
        // timer's callback; Qt drops the call if the object is gone by then.
        QMetaObject::invokeMethod(this, [this] {
            if (!m_banner) return;
            m_banner.reset();
            emit bannerChanged();
        }, Qt::QueuedConnection);
    });
}

void AgentTurnAnnouncer::preview() {
    AgentFinishedTurn sample;
    sample.kind = AIAgentKind::Claude;
    sample.project = QStringLiteral("Tolvane");
    sample.finishedAt = m_services.clock->now();
    sample.startedAt = sample.finishedAt.addSecs(-252);
    sample.duration = 252;
    sample.tokens = 18400;
    showBanner(locDirect(QStringLiteral("Claude Code skończył pracę"), QStringLiteral("Claude Code finished")),
               detail(sample));
    if (m_configuration.playSound && m_services.playSound) m_services.playSound();
}
