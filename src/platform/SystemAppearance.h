#pragma once

#include <QObject>

// Whether the desktop asks for a dark appearance. Never blocks: the backend keeps the last
// known answer and emits changed() when the desktop reports another.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemAppearance() override = default;

    virtual bool isDark() const = 0;

signals:
    void changed();
};
