#pragma once

#include "core/DemoLoop.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <optional>

// How the quick panel's cards move, read at any instant of the panel's clock: the highlight's
// accent frame fades in quickly (0.07 s) and out slowly (0.2 s); the highlighted card grows to
// 1.015 and shows its row buttons on a lively spring; cards that arrive while the panel is open
// fade in, and cards that go (deleted, trimmed, cleared, filtered out) fade out where they stood
// while their row closes, so the cards below move up. Under reduced motion everything changes at
// once and the highlighted card keeps its size.
class ClipboardListMotion {
public:
    struct Look {
        double highlight = 0;  // opacity of the accent frame
        double scale = 1;      // about the card's centre
        double actions = 0;    // opacity of the pin and preview buttons
        double opacity = 1;    // of the whole card
        double height = 1;     // share of its row's height the card still takes
        bool operator==(const Look&) const = default;
    };

    static constexpr double kRaisedScale = 1.015;
    static constexpr double kArrivalSeconds = 0.2;
    static constexpr double kDepartureSeconds = 0.2;

    // The shown entries and the highlighted one, as the list has them now. Only a change moves.
    // `cut`: more entries follow the shown ones (the list holds the first of a long history);
    // cards that only passed its end go, and cards that come from past it (the list grew) are
    // at rest at once.
    void follow(const QList<QUuid>& shown, std::optional<QUuid> highlighted, qint64 nowMs, bool reduceMotion,
                bool cut = false);
    // Everything at rest on the given state: a new opening starts still.
    void settle(const QList<QUuid>& shown, std::optional<QUuid> highlighted, bool reduceMotion, bool cut = false);

    Look at(const QUuid& id, qint64 nowMs) const;
    // The rows the list draws, in order: the shown cards and, near the neighbours they had, the
    // cards still leaving.
    const QList<QUuid>& rows() const { return m_rows; }
    bool isLeaving(const QUuid& id) const;
    bool anyLeaving() const;
    // Forgets the cards whose departure has ended; true when one went.
    bool dropDeparted(qint64 nowMs);
    // The instant the last move ends; at rest from then on.
    qint64 restsAt() const;

private:
    struct Card {
        DemoValue highlight;
        DemoValue scale{1};
        DemoValue actions;
        DemoValue opacity{1};
        DemoValue height{1};
        bool leaving = false;
    };
    QHash<QUuid, Card> m_cards;
    QList<QUuid> m_rows;
    std::optional<QUuid> m_highlighted;
    bool m_started = false;
    bool m_cut = false;
};
