#include "cleanup/CleanupTarget.h"

#include "core/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace JsonCoding;

QByteArray encodeCleanupTargets(const QList<CleanupTarget>& targets) {
    QJsonArray array;
    for (const CleanupTarget& t : targets)
        array.append(QJsonObject{{"id", uuidToJson(t.id)}, {"name", t.name}, {"path", t.path}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<CleanupTarget>> decodeCleanupTargets(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<CleanupTarget> targets;
    for (const QJsonValue& value : document.array()) {
        const auto object = readObject(value);
        if (!object) return std::nullopt;
        const auto id = readUuid(object->value("id"));
        const auto name = readString(object->value("name"));
        const auto path = readString(object->value("path"));
        if (!id || !name || !path) return std::nullopt;
        targets.append(CleanupTarget{*id, *name, *path});
    }
    return targets;
}
