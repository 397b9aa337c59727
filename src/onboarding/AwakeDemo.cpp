/*
 * Alternates between two looks: m_awake switches the badge, texts and reasons at once, while
 * m_look moves towards the matching 1 or 0. After appear() the first tick goes to the sleeping
 * look.
 */
#include "onboarding/AwakeDemo.h"

#include "core/Localization.h"

QString AwakeDemo::badgeSymbol() const {
    return m_awake ? QStringLiteral("cup.and.saucer.fill") : QStringLiteral("moon.zzz.fill");
}

QList<AwakeDemo::Reason> AwakeDemo::reasons() const {
    // The first two rows share m_awake, so they turn on and off together.
    return {
        {QStringLiteral("server.rack"),
         locDirect(QStringLiteral("Działa serwer localhost"), QStringLiteral("Localhost server running")), m_awake},
        {QStringLiteral("sparkles"), locDirect(QStringLiteral("Pracuje agent AI"), QStringLiteral("AI agent working")),
         m_awake},
        {QStringLiteral("powerplug"),
         locDirect(QString::fromUtf8("Podłączony zasilacz"), QStringLiteral("Power adapter connected")), false},
    };
}

QString AwakeDemo::status() const {
    return m_awake ? locDirect(QString::fromUtf8("Komputer nie zaśnie"), QStringLiteral("Computer stays awake"))
                   : locDirect(QStringLiteral("Komputer usypia normalnie"), QStringLiteral("Computer sleeps normally"));
}

void AwakeDemo::appear(qint64 nowMs) {
    m_awake = true;
    // A jump, so the demo opens already in the awake look instead of animating up from 0.
    DemoMotion::jump(m_look, 1, nowMs);
}

void AwakeDemo::tick(qint64 nowMs) {
    m_awake = !m_awake;
    m_look.set(m_awake ? 1 : 0, nowMs, DemoCurve::spring(0.45, 0.85));
}
