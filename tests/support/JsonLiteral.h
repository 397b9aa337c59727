#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

// One JSON value parsed exactly as a stored file would hold it ("20.0", "null", "\"x\"").
inline QJsonValue jsonValue(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}
