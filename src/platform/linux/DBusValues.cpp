/*
 * Unwraps Qt D-Bus values recursively until plain Qt types remain. plainDBusValue peels single
 * wrappers itself and leaves marshalled containers to fromArgument, which passes each element back
 * to it. A value of a type neither of them handles is returned unchanged.
 */
#include "platform/linux/DBusValues.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QVariantList>
#include <QVariantMap>

namespace {
// The argument is read as a stream: each asVariant() takes the next element and moves on, so begin
// and end calls must pair up and a map's key must be read before its value.
QVariant fromArgument(const QDBusArgument& arg) {
    switch (arg.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            const QVariant key = plainDBusValue(arg.asVariant());
            const QVariant value = plainDBusValue(arg.asVariant());
            arg.endMapEntry();
            // Keys become text whatever their D-Bus type: the integer key 5 is found under "5".
            map.insert(key.toString(), value);
        }
        arg.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd()) list.append(plainDBusValue(arg.asVariant()));
        arg.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        arg.beginStructure();
        while (!arg.atEnd()) fields.append(plainDBusValue(arg.asVariant()));
        arg.endStructure();
        return fields;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return plainDBusValue(arg.asVariant());
    default:
        return {};
    }
}
}  // namespace

QVariant plainDBusValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainDBusValue(value.value<QDBusVariant>().variant());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return fromArgument(value.value<QDBusArgument>());
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    return value;
}
