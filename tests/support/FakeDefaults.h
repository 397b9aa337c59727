#pragma once

#include "platform/Defaults.h"

#include <QHash>

// In-memory user defaults.
class FakeDefaults : public Defaults {
public:
    std::optional<QJsonValue> value(const QString& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return *it;
    }
    void setValue(const QString& key, const QJsonValue& v) override {
        values.insert(key, v);
        ++writes;
    }
    void remove(const QString& key) override { values.remove(key); }

    QHash<QString, QJsonValue> values;
    int writes = 0;
};
