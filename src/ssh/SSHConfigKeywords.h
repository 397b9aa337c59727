#pragma once

#include <QByteArrayView>
#include <QStringList>

// The keywords ssh takes in its client configuration. ssh stops at any other keyword and refuses
// the whole file ("Bad configuration option"), unless an IgnoreUnknown line names it.
namespace SSHConfigKeywords {

// The keyword in lower case, as ssh compares it.
bool isKnown(QByteArrayView lowerCaseKeyword);
// Every one, in order; a few are of versions of ssh newer than Debian 12's.
QStringList all();

}  // namespace SSHConfigKeywords
