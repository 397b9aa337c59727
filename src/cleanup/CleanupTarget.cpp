/*
 * Turns the user's cleanup locations into JSON and back, and builds the program's own user-cache
 * location. The userCache flag ties these together: it picks the translated name for display, is
 * written as the "builtIn" key, and is set again on decoding from that key or, without it, from
 * the stored name and path.
 */
#include "cleanup/CleanupTarget.h"

#include "core/JsonCoding.h"
#include "core/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace JsonCoding;

namespace {
// Both names are also compared with stored lists, so rewording one would stop older entries from
// being recognized.
constexpr char kUserCachePl[] = "Pamięć podręczna użytkownika";
constexpr char kUserCacheEn[] = "User Cache";
constexpr char kUserCachePath[] = "~/.cache/*";
constexpr char kUserCacheKey[] = "userCache";

// Earlier versions stored the default location without a key, worded once in the language of the
// first start; these are the only two names it could have.
bool storedDefaultLocation(const QString& name, const QString& path) {
    return path == QLatin1String(kUserCachePath) &&
           (name == QString::fromUtf8(kUserCachePl) || name == QLatin1String(kUserCacheEn));
}
}  // namespace

QString CleanupTarget::shownName() const {
    return userCache ? locDirect(QString::fromUtf8(kUserCachePl), QString::fromLatin1(kUserCacheEn)) : name;
}

CleanupTarget CleanupTarget::makeUserCache() {
    CleanupTarget target{QUuid::createUuid(), QString(), QString::fromLatin1(kUserCachePath), true};
    // shownName reads the flag set just above, so the name can only be filled in afterwards.
    target.name = target.shownName();
    return target;
}

QByteArray encodeCleanupTargets(const QList<CleanupTarget>& targets) {
    QJsonArray array;
    for (const CleanupTarget& t : targets) {
        QJsonObject object{{"id", uuidToJson(t.id)}, {"name", t.name}, {"path", t.path}};
        if (t.userCache) object.insert("builtIn", QLatin1String(kUserCacheKey));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<CleanupTarget>> decodeCleanupTargets(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // nullopt means unreadable data; an empty array is a valid list without locations.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<CleanupTarget> targets;
    for (const QJsonValue& value : document.array()) {
        const auto object = readObject(value);
        // One bad element rejects the whole list, so a caller does not get part of it.
        if (!object) return std::nullopt;
        const auto id = readUuid(object->value("id"));
        const auto name = readString(object->value("name"));
        const auto path = readString(object->value("path"));
        if (!id || !name || !path) return std::nullopt;
        // The name and path count only when the key is absent; a "builtIn" with another value
        // makes an ordinary location.
        const bool userCache = object->value("builtIn").toString() == QLatin1String(kUserCacheKey) ||
                               (!object->contains("builtIn") && storedDefaultLocation(*name, *path));
        targets.append(CleanupTarget{*id, *name, *path, userCache});
    }
    return targets;
}
