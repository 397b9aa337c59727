/*
 * Turns a keep-awake reason into the line of text shown to the user, worded in Polish and in
 * English. title() picks the wording by kind; it reads date only for timer and grace, and name
 * only for app, so the other kinds may leave both empty.
 */
#include "system/keepawake/KeepAwakeReason.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"

QString KeepAwakeReason::title() const {
    switch (kind) {
    case Kind::manual: return locDirect(QStringLiteral("Włączone ręcznie"), QStringLiteral("Turned on manually"));
    case Kind::timer: {
        const QString time = DisplayFormat::time(date);
        return locDirect(QStringLiteral("Do ") + time, QStringLiteral("Until ") + time);
    }
    case Kind::servers:
        return locDirect(QStringLiteral("Działa serwer localhost"), QStringLiteral("Localhost server running"));
    case Kind::agents: return locDirect(QStringLiteral("Pracuje agent AI"), QStringLiteral("AI agent working"));
    case Kind::power: return locDirect(QStringLiteral("Podłączony zasilacz"), QStringLiteral("Power adapter connected"));
    case Kind::app: return locDirect(QStringLiteral("Działa ") + name, name + QStringLiteral(" running"));
    case Kind::grace: {
        const QString time = DisplayFormat::time(date);
        return locDirect(QStringLiteral("Jeszcze do ") + time, QStringLiteral("Still until ") + time);
    }
    }
    // Reached only by a value outside the enumerators; it gives an empty title.
    return {};
}
