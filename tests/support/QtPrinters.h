/*
 * Overloads that gtest finds by argument-dependent lookup when it prints the values of a failed
 * assertion; they sit in the global namespace because the Qt types do.
 */
#pragma once

// Readable gtest output for Qt values; included into every test file by the build.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QByteArray& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os) {
    *os << '[';
    // Two entries a and b print as ["a", "b"], an empty list as [].
    for (qsizetype i = 0; i < value.size(); ++i) *os << (i ? ", \"" : "\"") << value[i].toStdString() << '"';
    *os << ']';
}
// A QJsonDocument holds only an array or an object, so the value is wrapped in a list: 5 prints as
// [5].
inline void PrintTo(const QJsonValue& value, std::ostream* os) {
    *os << QJsonDocument::fromVariant(QVariantList{value.toVariant()}).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
