#pragma once

#include "core/DemoLoop.h"
#include "onboarding/MenuPreviewModel.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <memory>

// One drawn piece of the menu preview at its place at rest: a card, or a part of a card that comes
// and goes on its own (the gauges, a feature row, the dimming block, a server entry).
struct MenuPreviewPiece {
    enum class Kind { card, gauges, row, dimming, server };
    Kind kind = Kind::card;
    QString key;   // identity across inputs: "main", "main/row/keepAwake", "servers/<id>", ...
    QString card;  // the card it lies on; a card names itself
    int index = 0;  // row: position in MenuPreview::rows; server: position in visibleServers
    QRectF rect;
};

namespace MenuPreview {

inline constexpr qreal kWidth = 260;
inline constexpr qreal kCardSpacing = 8;

// Every piece of the preview for `input`, cards first in their order, then the parts of cards.
QList<MenuPreviewPiece> layout(const MenuPreviewInput& input);
qreal layoutHeight(const MenuPreviewInput& input);
// A change that moves the preview: the sections, the agent kinds or the servers passed. The look,
// the stats switches, the figures and the server count alone change it at once.
bool animates(const MenuPreviewInput& before, const MenuPreviewInput& after);
// The agents card's own transition: it grows from this scale, anchored at its top edge.
inline constexpr double kAgentsEntryScale = 0.96;
// The spring every change of the preview moves with.
inline DemoCurve spring() { return DemoCurve::spring(0.32, 0.86); }

}  // namespace MenuPreview

// Where the pieces of the preview stand while it moves from one input to the next: pieces that
// stay move to their new places and sizes, new ones fade in where they belong, leaving ones fade
// out where they stood (drawn from the input they left with) and are dropped at rest.
class MenuPreviewMotion {
public:
    using Input = std::shared_ptr<const MenuPreviewInput>;

    struct Drawn {
        MenuPreviewPiece piece;  // rect: where it stands now
        double opacity = 1;      // its own; a card's opacity also applies to the parts on it
        double scale = 1;        // about the top centre of the piece
        bool leaving = false;
        Input input;             // what it is drawn from
    };

    // Everything at its place for `input`, nothing moving.
    void jump(Input input);
    // Starts moving from wherever things stand at `nowMs` towards the places for `input`.
    void moveTo(Input input, qint64 nowMs, DemoCurve curve);
    // Pieces as drawn at `nowMs`: leaving cards, the other cards, then the parts on cards; pieces
    // that have left are gone.
    QList<Drawn> at(qint64 nowMs) const;
    double heightAt(qint64 nowMs) const { return m_height.at(nowMs); }
    qint64 restsAt() const { return m_restsAt; }
    // Forgets the pieces that have left by `nowMs`.
    void prune(qint64 nowMs);

private:
    struct Entry {
        MenuPreviewPiece piece;
        DemoValue top;
        DemoValue height;
        DemoValue opacity{1};
        DemoValue scale{1};
        bool leaving = false;
        Input input;
    };
    bool gone(const Entry& entry, qint64 nowMs) const;

    QList<Entry> m_entries;
    DemoValue m_height;
    qint64 m_restsAt = 0;
};
