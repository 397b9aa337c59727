#pragma once

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

// The user-defaults store: typed values under string keys ("TolvaneSettings",
// "Tolvane.appLanguage", "WindowSwitcher.layout", ...). Byte data is kept as Base64 text.
// Main thread only.
class Defaults {
public:
    virtual ~Defaults() = default;

    // The raw stored value; absent when the key has none.
    virtual std::optional<QJsonValue> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Typed reads: absent when the key is missing or holds another type.
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    void setString(const QString& key, const QString& v) { setValue(key, v); }
    void setBool(const QString& key, bool v) { setValue(key, v); }
    void setData(const QString& key, const QByteArray& v);

    // A save that did not reach the disk: the file, the system's reason and what the save
    // refused to do by its own rule (its words are the caller's).
    struct SaveFailure {
        QString path;
        QString reason;
        SafeFile::Failure::Refusal refusal = SafeFile::Failure::Refusal::none;
        bool operator==(const SaveFailure&) const = default;
    };
    // Where a stored file that could not be read was moved at start, so the store began empty;
    // none when that did not happen (or the store keeps no file).
    virtual std::optional<QString> movedAsideTo() const { return std::nullopt; }
    // What the user put under the store's file name that it leaves as it is and never saves over
    // (`SafeFile::obstacleAt`), with that name; none for a store without one.
    virtual SafeFile::Obstacle obstacle() const { return {}; }
    virtual QString filePath() const { return {}; }

    // Told when a save of a store that writes a file fails, and with none when a save reaches
    // the disk again after a failure.
    std::function<void(const std::optional<SaveFailure>&)> onSaved;
};
