#pragma once

#include <QRect>
#include <QList>
#include <optional>

// One screen: its whole frame and the part of it windows may use (without docks and panels).
struct ScreenArea {
    QRect frame;
    QRect visible;
    bool operator==(const ScreenArea&) const = default;
};

// A dock's reserved edges (_NET_WM_STRUT_PARTIAL), measured from the edges of the whole desktop.
struct ScreenStrut {
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};

// The screens. Frames are in screen coordinates with y growing downward from the top-left of the
// primary screen.
class Screens {
public:
    virtual ~Screens() = default;

    // The whole frame of the primary screen.
    virtual QRect primaryFrame() const = 0;

    // Every screen, the primary first. Main thread.
    virtual QList<ScreenArea> areas() const { return {{primaryFrame(), primaryFrame()}}; }

    // Each screen's usable part: the frame less what the docks' struts reserve on it. The whole
    // desktop's work area stands in where no strut is known and there is one screen only.
    static QList<QRect> workAreas(const QList<QRect>& frames, const QList<ScreenStrut>& struts,
                                  const std::optional<QRect>& desktopWorkArea);
};
