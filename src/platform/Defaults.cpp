/*
 * Builds the typed reads on the virtual value(): they test the stored JSON type and give none on a
 * mismatch, never converting one type into another. Byte data passes through the same store as
 * text, so data() undoes what setData() wrote.
 */
#include "platform/Defaults.h"

#include <cmath>

std::optional<QString> Defaults::string(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->toString();
}

std::optional<bool> Defaults::boolean(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isBool()) return std::nullopt;
    return v->toBool();
}

std::optional<qint64> Defaults::integer(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isDouble()) return std::nullopt;
    const double d = v->toDouble();
    // The bound lies just under 2^63, so the cast below cannot overflow: 3.0 passes, 3.5 and 1e19
    // give none.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    // Whole numbers are kept exactly; going through the double would round those beyond 2^53.
    return v->toInteger(static_cast<qint64>(d));
}

std::optional<double> Defaults::number(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isDouble()) return std::nullopt;
    return v->toDouble();
}

std::optional<QByteArray> Defaults::data(const QString& key) const {
    auto v = value(key);
    if (!v || !v->isString()) return std::nullopt;
    // One invalid character makes the whole read fail instead of giving shortened bytes.
    auto decoded = QByteArray::fromBase64Encoding(v->toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

void Defaults::setData(const QString& key, const QByteArray& v) {
    setValue(key, QString::fromLatin1(v.toBase64()));
}
