#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One location pattern the user wants inspected; the path is kept as typed ("~" and wildcards
// unexpanded).
struct CleanupTarget {
    QUuid id;
    QString name;
    QString path;
    // The program's own user-cache location: shown under its name in the interface language,
    // while `name` keeps the wording it was stored with for earlier versions.
    bool userCache = false;

    // The name as the interface shows it now.
    QString shownName() const;
    // The program's own location for the user's cache folder, named in the current language.
    static CleanupTarget makeUserCache();

    bool operator==(const CleanupTarget&) const = default;
};

// The stored list: a JSON array of {"id", "name", "path"}, the program's own cache location with
// "builtIn": "userCache" as well. Decoding needs the three keys of every element; anything else is
// no list at all. A location stored before the key existed that still has the program's default
// path and one of its default names is taken for the program's own.
QByteArray encodeCleanupTargets(const QList<CleanupTarget>& targets);
std::optional<QList<CleanupTarget>> decodeCleanupTargets(const QByteArray& json);
