#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Where quit protection shows what to do: the capsule on screen. Main thread only.
class QuitCapsule {
public:
    virtual ~QuitCapsule() = default;
    virtual void show(const QString& title, const QString& detail, const std::optional<QDateTime>& deadline) = 0;
    virtual void hide() = 0;
};
