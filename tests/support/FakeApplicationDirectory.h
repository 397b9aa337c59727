#pragma once

#include "platform/ApplicationIdentity.h"

#include <QHash>
#include <QStringList>

// Identities by WM_CLASS class name; activateRunning() answers from `reopenable` and logs; the
// installed applications and the defaults by MIME type are what the test puts here.
class FakeApplicationDirectory : public ApplicationDirectory {
public:
    QHash<QString, ApplicationIdentity> byClass;
    QStringList reopenable;
    mutable QStringList log;
    QList<InstalledApplication> installed;
    QHash<QString, QString> defaults;

    std::optional<ApplicationIdentity> identify(const ApplicationHints& hints) const override {
        if (byClass.contains(hints.className)) return byClass.value(hints.className);
        return std::nullopt;
    }
    bool activateRunning(const QString& desktopId) override {
        log.append(QStringLiteral("activateRunning(%1)").arg(desktopId));
        return reopenable.contains(desktopId);
    }
    QList<InstalledApplication> installedApplications() const override { return installed; }
    QString defaultApplication(const QString& mimeType) const override { return defaults.value(mimeType); }
};
