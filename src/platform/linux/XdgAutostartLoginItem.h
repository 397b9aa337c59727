#pragma once

#include "platform/LoginItem.h"

// The login item as the XDG autostart entry $XDG_CONFIG_HOME/autostart/tolvane.desktop, whose
// Exec starts the given program.
class XdgAutostartLoginItem : public LoginItem {
public:
    // executable: the running program when empty.
    explicit XdgAutostartLoginItem(QString executable = {});

    Status status() const override;
    std::optional<Failure> registerItem() override;
    std::optional<Failure> unregisterItem() override;

    // Far above any real entry; a bigger file is no entry of ours.
    static constexpr qint64 kMaxEntryBytes = 64 * 1024;

    static QString entryPath();
    // The program path as one quoted argument of an Exec value, escaped for the desktop file.
    static QString execValue(const QString& executable);
    static QByteArray entryContents(const QString& executable);

private:
    QString m_executable;
};
