#pragma once

#include <QByteArrayView>
#include <QChar>

#include <vector>

// Whether bytes of ~/.ssh/config are UTF-8, for its reader: ASCII runs are passed eight bytes at a
// time, the rest decoded in pieces into one buffer kept from call to call.
class SSHConfigUtf8Check {
public:
    bool isUtf8(QByteArrayView bytes);

private:
    std::vector<QChar> m_scratch;
};
