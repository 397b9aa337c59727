#pragma once

#include "platform/Defaults.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// User defaults kept as one JSON object file (normally <configDir>/defaults.json). Read once
// when constructed; every change rewrites the whole file atomically, folder 0700, file 0600.
// A link to nothing or to anything but a regular file of the user's, or a fifo or folder under
// the name, is the user's doing and stays as it is (`obstacle()`): the store starts empty (a link
// to another user's file is read) and nothing is written while it is there. An empty file holds
// no values yet. A file that is there but cannot be read or is no JSON object is moved aside to
// "<file>.unreadable" (or ".unreadable.N", never replacing an earlier one; bytes an earlier
// copy holds are kept once) and the store
// starts empty. While such a file could not be moved aside nothing is written, so it is never
// overwritten. A failed write keeps the value in memory and the file as it was, tells
// `onSaved`, and is retried with the next change.
class JsonFileDefaults : public Defaults {
public:
    explicit JsonFileDefaults(const QString& filePath);

    std::optional<QJsonValue> value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

    QString filePath() const override { return m_path; }
    SafeFile::Obstacle obstacle() const override { return m_obstacle; }
    // Why the last write did not reach the disk; empty after a successful one.
    std::optional<QString> writeError() const { return m_writeError; }
    // Where an unreadable file was moved at construction, if that happened.
    std::optional<QString> movedAsideTo() const override { return m_movedAsideTo; }

private:
    void load();
    bool moveAsideUnreadable();
    void write();
    void failed(const QString& reason, SafeFile::Failure::Refusal refusal = SafeFile::Failure::Refusal::none);

    QString m_path;
    QJsonObject m_values;
    bool m_unreadablePending = false;
    std::optional<QString> m_writeError;
    std::optional<QString> m_movedAsideTo;
    SafeFile::Obstacle m_obstacle;
};
