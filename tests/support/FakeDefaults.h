#pragma once

#include "platform/Defaults.h"

#include <QJsonObject>

// User defaults kept in memory; counts writes so a test can tell whether something saved.
class FakeDefaults : public Defaults {
public:
    std::optional<QJsonValue> value(const QString& key) const override {
        const auto it = values.constFind(key);
        if (it == values.constEnd()) return std::nullopt;
        return *it;
    }
    void setValue(const QString& key, const QJsonValue& value) override {
        values.insert(key, value);
        ++writes;
    }
    void remove(const QString& key) override {
        values.remove(key);
        ++writes;
    }

    QJsonObject values;
    int writes = 0;
};
