#pragma once

// Readable gtest output for application keys: a process or a client, by number.
#include "platform/ApplicationKey.h"

#include <ostream>

inline void PrintTo(ApplicationKey key, std::ostream* os) {
    if (key.process()) *os << "process " << key.number();
    else if (key.isNull()) *os << "no application";
    else *os << "client key " << key.number();
}
