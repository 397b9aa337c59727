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

    bool operator==(const CleanupTarget&) const = default;
};

// The stored list: a JSON array of {"id", "name", "path"}. Decoding needs all three keys of every
// element; anything else is no list at all.
QByteArray encodeCleanupTargets(const QList<CleanupTarget>& targets);
std::optional<QList<CleanupTarget>> decodeCleanupTargets(const QByteArray& json);
