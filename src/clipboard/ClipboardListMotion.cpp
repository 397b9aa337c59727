/*
 * Keeps one set of animated values per card and turns each new list state into moves between the
 * old look and the new one. The first follow call only settles the cards; later ones compare the
 * shown ids with the kept cards and rows, start arrivals and departures, and rebuild the drawn
 * order. Reading a look changes nothing, so departed cards stay in both the rows and the card
 * table until dropDeparted removes them.
 */
#include "clipboard/ClipboardListMotion.h"

#include <QSet>
#include <algorithm>

namespace {

const DemoCurve kRaise = DemoCurve::spring(0.28, 0.62);

void place(DemoValue& value, double target, qint64 now, DemoCurve curve, bool reduceMotion) {
    // Compares targets, not current values, so repeating the same state in the middle of a move
    // does not restart it.
    if (value.target() == target) return;
    if (reduceMotion) value = DemoValue(target);
    else value.set(target, now, curve);
}

}  // namespace

void ClipboardListMotion::settle(const QList<QUuid>& shown, std::optional<QUuid> highlighted, bool reduceMotion,
                                 bool cut) {
    // Cards still leaving are dropped here too, since the rows become exactly the shown ids.
    m_cards.clear();
    for (const QUuid& id : shown) {
        Card card;
        const bool on = highlighted == id;
        card.highlight = DemoValue(on ? 1 : 0);
        card.actions = DemoValue(on ? 1 : 0);
        card.scale = DemoValue(on && !reduceMotion ? kRaisedScale : 1);
        m_cards.insert(id, card);
    }
    m_rows = shown;
    m_highlighted = highlighted;
    m_started = true;
    m_cut = cut;
}

void ClipboardListMotion::follow(const QList<QUuid>& shown, std::optional<QUuid> highlighted, qint64 now,
                                 bool reduceMotion, bool cut) {
    if (!m_started) {
        settle(shown, highlighted, reduceMotion, cut);
        return;
    }
    const QSet<QUuid> shownSet(shown.begin(), shown.end());
    // New cards after the last one the list had came from past its end.
    qsizetype knownEnd = 0;
    // The scan runs backwards and stops at the last known card. With A and B known and N, A, B, C
    // shown, knownEnd is 3: C appears at rest while N fades in. If no shown card is known it stays
    // 0 and all of them fade in.
    if (m_cut)
        for (qsizetype i = shown.size(); i > 0 && !knownEnd; --i)
            if (m_cards.contains(shown[i - 1])) knownEnd = i;
    const DemoCurve departure = DemoCurve::easeOut(kDepartureSeconds);
    QHash<QUuid, Card> cards;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QUuid& id = shown[i];
        auto it = m_cards.find(id);
        if (it != m_cards.end()) {
            Card card = *it;
            if (card.leaving) {
                // Shown again before it was gone: it comes back from where it stands.
                card.leaving = false;
                place(card.opacity, 1, now, DemoCurve::easeOut(kArrivalSeconds), reduceMotion);
                place(card.height, 1, now, departure, reduceMotion);
            }
            cards.insert(id, card);
            continue;
        }
        Card card;
        const bool fromPastTheEnd = m_cut && knownEnd > 0 && i >= knownEnd;
        // Only the opacity starts at 0; the height keeps its default of 1, so a new card takes its
        // full row at once.
        if (!reduceMotion && !fromPastTheEnd) {
            card.opacity = DemoValue(0);
            card.opacity.set(1, now, DemoCurve::easeOut(kArrivalSeconds));
        }
        cards.insert(id, card);
    }
    // Cards no longer shown leave from their place: each stays after the shown card it followed.
    QList<QUuid> front;
    QHash<QUuid, QList<QUuid>> after;
    std::optional<QUuid> anchor;
    // Walks the old order, remembering the last card that is still shown. With rows A, B, C, D and
    // only A and D shown, B and C are filed under A and the drawn order stays A, B, C, D. Cards
    // ahead of any surviving one go to the front.
    for (const QUuid& id : std::as_const(m_rows)) {
        if (shownSet.contains(id)) {
            anchor = id;
            continue;
        }
        const auto it = m_cards.constFind(id);
        if (reduceMotion || it == m_cards.constEnd()) continue;
        // Past the last shown card of a cut list: only moved beyond the end.
        if (cut && !it->leaving && anchor && !shown.isEmpty() && *anchor == shown.last()) continue;
        Card card = *it;
        // A card already leaving keeps its running curves, so further list changes cannot prolong
        // its departure.
        if (!card.leaving) {
            card.leaving = true;
            card.opacity.set(0, now, departure);
            card.height.set(0, now, departure);
        }
        cards.insert(id, card);
        (anchor ? after[*anchor] : front) << id;
    }
    m_rows = front;
    for (const QUuid& id : shown) m_rows << id << after.value(id);
    m_cards = std::move(cards);
    // Leaving cards are included, so one that loses the highlight fades its frame out while it
    // goes.
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        const bool on = highlighted == it.key();
        Card& card = it.value();
        place(card.highlight, on ? 1 : 0, now, DemoCurve::easeOut(on ? 0.07 : 0.2), reduceMotion);
        place(card.scale, on && !reduceMotion ? kRaisedScale : 1, now, kRaise, reduceMotion);
        place(card.actions, on ? 1 : 0, now, kRaise, reduceMotion);
    }
    m_highlighted = highlighted;
    // Stored last because the arrival test above needs to know whether the previous list was cut,
    // while the departure test uses the new value.
    m_cut = cut;
}

ClipboardListMotion::Look ClipboardListMotion::at(const QUuid& id, qint64 now) const {
    const auto it = m_cards.constFind(id);
    // An id without a card gets a resting look, with the scale at 1 even when it is highlighted.
    if (it == m_cards.constEnd()) {
        const bool on = m_highlighted == id;
        return {on ? 1.0 : 0.0, 1, on ? 1.0 : 0.0, 1, 1};
    }
    // Shares and opacities are clamped because a spring can overshoot its target; the scale is
    // left free so that the overshoot shows.
    return {std::clamp(it->highlight.at(now), 0.0, 1.0), it->scale.at(now), std::clamp(it->actions.at(now), 0.0, 1.0),
            std::clamp(it->opacity.at(now), 0.0, 1.0), std::clamp(it->height.at(now), 0.0, 1.0)};
}

bool ClipboardListMotion::isLeaving(const QUuid& id) const {
    const auto it = m_cards.constFind(id);
    return it != m_cards.constEnd() && it->leaving;
}

bool ClipboardListMotion::anyLeaving() const {
    return std::any_of(m_cards.cbegin(), m_cards.cend(), [](const Card& card) { return card.leaving; });
}

bool ClipboardListMotion::dropDeparted(qint64 now) {
    const auto gone = [&](const QUuid& id) {
        const auto it = m_cards.constFind(id);
        // Both the fade and the closing row must have ended, or the cards below would jump.
        return it != m_cards.constEnd() && it->leaving && std::max(it->opacity.restsAt(), it->height.restsAt()) <= now;
    };
    const qsizetype before = m_rows.size();
    m_rows.removeIf([&](const QUuid& id) {
        if (!gone(id)) return false;
        // The card goes together with its row, so an id that returns later is treated as a new
        // arrival.
        m_cards.remove(id);
        return true;
    });
    return m_rows.size() != before;
}

qint64 ClipboardListMotion::restsAt() const {
    // Stays 0 when there are no cards; leaving cards count as well, so the result also covers the
    // last departure.
    qint64 last = 0;
    for (const Card& card : m_cards)
        for (const DemoValue* v : {&card.highlight, &card.scale, &card.actions, &card.opacity, &card.height})
            last = std::max(last, v->restsAt());
    return last;
}
