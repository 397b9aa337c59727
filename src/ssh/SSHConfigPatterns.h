#pragma once

#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

// Host names and Host and Match patterns as ssh reads them, for the reader of ~/.ssh/config.
namespace SSHConfigFile {

// A Host pattern that names one alias: no "*", "?" or "!".
bool isPlainAlias(const QString& pattern);
// "%h" is the alias, "%%" a percent sign; other tokens stay as written.
QString expandHostName(const QString& value, const QString& alias);
// ssh's host name for its final pass: HostName's, else the alias, lower-cased unless an address.
QString finalHostName(const QString& host);
// A "%" that is not "%h" or "%%": ssh stops for such a HostName ("unknown key", "invalid format").
bool hasUnknownToken(const QString& value);
// Does a Host line's pattern list select the alias (its UTF-8 bytes)? ssh stops at the first
// negated pattern that matches: the alias is ruled out. A Match value's comma list reads alike.
bool hostLineMatches(const QByteArrayList& patterns, QByteArrayView alias);
// A Host line that selects no host at all: no pattern, a negation of every host, or only plain
// aliases each negated on the same line.
bool selectsNoHost(const QByteArrayList& patterns);

}  // namespace SSHConfigFile
