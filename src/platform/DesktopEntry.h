#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The main group of a desktop entry file ("[Desktop Entry]"); actions and other groups are not
// read. Keys keep their locale suffix ("Name[pl]"); values are kept as written and their escapes
// undone when asked for, so Exec reaches DesktopExec exactly as the file has it.
class DesktopEntry {
public:
    // None when the text has no "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parse(const QByteArray& text);

    // A string value with \s \n \t \r \\ undone; empty when the key is missing.
    QString string(const QString& key) const;
    // The value for the locale ("pl_PL.UTF-8", "pl", "en_US@euro"): key[lang_COUNTRY@MODIFIER],
    // key[lang_COUNTRY], key[lang@MODIFIER], key[lang], then the key itself.
    QString localeString(const QString& key, const QString& locale) const;
    // A list value split at ";" ("\;" is a semicolon inside an item); empty items left out.
    QStringList list(const QString& key) const;
    // True only for "true".
    bool boolean(const QString& key) const;
    bool contains(const QString& key) const { return m_values.contains(key); }
    // The value exactly as the file writes it, spaces around "=" left out.
    QString raw(const QString& key) const { return m_values.value(key); }

    QString type() const { return string(QStringLiteral("Type")); }
    bool isApplication() const { return type() == u"Application"; }
    QString name() const { return string(QStringLiteral("Name")); }
    QString icon() const { return string(QStringLiteral("Icon")); }
    QString exec() const { return raw(QStringLiteral("Exec")); }
    QString startupWmClass() const { return string(QStringLiteral("StartupWMClass")); }
    QStringList categories() const { return list(QStringLiteral("Categories")); }
    // Hidden=true: deleted by the user, it hides entries of the same id further down the folders.
    bool hidden() const { return boolean(QStringLiteral("Hidden")); }

    // The file name of the application's own program: Exec's (after "env VAR=value"), or
    // TryExec's where Exec starts an interpreter or nothing usable; empty when neither names one.
    QString program() const;

    // A string value's escapes undone; a backslash before any other letter stays.
    static QString unescape(const QString& value);

private:
    QHash<QString, QString> m_values;
};

// Desktop entries are a few kilobytes; anything past this is no desktop entry.
inline constexpr qint64 kMaxDesktopEntryBytes = 1024 * 1024;
