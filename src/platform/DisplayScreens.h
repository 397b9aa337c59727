#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

// One connected screen: the display id (the RandR output id on X11), the name a person knows
// it by, whether it is the machine's own panel, and its frame in global coordinates.
struct ScreenOutput {
    quint32 id = 0;
    QString name;
    bool isBuiltIn = false;
    QRect frame;

    bool operator==(const ScreenOutput&) const = default;
};

// The connected screens, in the system's order, and word when they change. Main thread only.
class DisplayScreens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DisplayScreens() override = default;

    virtual QList<ScreenOutput> screens() const = 0;
    // Whether a compositor blends translucent windows. Without one a dimming overlay would be
    // plain black, so nothing may be dimmed.
    virtual bool overlaysBlend() const = 0;

signals:
    // A screen was connected or removed, or one moved or changed size.
    void screensChanged();
    // A compositor came or went: overlaysBlend() changed.
    void overlaysBlendChanged();
};
