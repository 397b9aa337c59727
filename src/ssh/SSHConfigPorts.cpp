/*
 * Reads a port from text in three ways: leniently with 22 as the fallback, strictly digit by
 * digit, or by service name through the system's database.
 */
#include "ssh/SSHConfigPorts.h"

#include <QByteArray>

#include <netdb.h>
#include <netinet/in.h>

namespace SSHConfigFile {

qint64 portValue(const QString& text) {
    bool ok = false;
    const qint64 port = text.toLongLong(&ok, 10);
    // The range is not checked here: "70000" stays 70000.
    return ok ? port : 22;
}

qint64 numericPort(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    qsizetype digitsAt = i;
    if (digitsAt < text.size() && (text[digitsAt] == '+' || text[digitsAt] == '-')) ++digitsAt;
    // An empty text or a lone sign is no number.
    bool number = digitsAt < text.size();
    qint64 value = 0;
    // Past 65535 the value stops growing, so long input cannot overflow, yet later characters are
    // still checked.
    for (qsizetype j = digitsAt; number && j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') number = false;
        else if (value <= 65535) value = value * 10 + (text[j].unicode() - '0');
    }
    if (!number) return -1;
    if (text[i] == '-' && value != 0) return -1;
    return value <= 65535 ? value : -1;
}

std::optional<qint64> servicePort(const QString& text) {
    const QByteArray name = text.toUtf8();
    // A zero byte would end the C string early and look up a shorter name.
    if (name.isEmpty() || name.contains('\0')) return std::nullopt;
    servent entry{}, *found = nullptr;
    char buffer[4096];
    if (getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    const qint64 port = ntohs(quint16(found->s_port));
    return port > 0 ? std::optional<qint64>(port) : std::nullopt;
}

}  // namespace SSHConfigFile
