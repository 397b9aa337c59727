#pragma once

#include <QString>
#include <QtGlobal>

// One connected screen as the display dimmer knows it.
struct DimmableDisplay {
    quint32 id = 0;
    QString name;
    bool isBuiltIn = false;

    bool operator==(const DimmableDisplay&) const = default;
};
