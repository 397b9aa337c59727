#include "clipboard/ClipboardListMotion.h"

#include <algorithm>

namespace {

const DemoCurve kRaise = DemoCurve::spring(0.28, 0.62);

void place(DemoValue& value, double target, qint64 now, DemoCurve curve, bool reduceMotion) {
    if (value.target() == target) return;
    if (reduceMotion) value = DemoValue(target);
    else value.set(target, now, curve);
}

}  // namespace

void ClipboardListMotion::settle(const QList<QUuid>& shown, std::optional<QUuid> highlighted, bool reduceMotion) {
    m_cards.clear();
    for (const QUuid& id : shown) {
        Card card;
        const bool on = highlighted == id;
        card.highlight = DemoValue(on ? 1 : 0);
        card.actions = DemoValue(on ? 1 : 0);
        card.scale = DemoValue(on && !reduceMotion ? kRaisedScale : 1);
        m_cards.insert(id, card);
    }
    m_highlighted = highlighted;
    m_started = true;
}

void ClipboardListMotion::follow(const QList<QUuid>& shown, std::optional<QUuid> highlighted, qint64 now,
                                 bool reduceMotion) {
    if (!m_started) {
        settle(shown, highlighted, reduceMotion);
        return;
    }
    QHash<QUuid, Card> cards;
    for (const QUuid& id : shown) {
        auto it = m_cards.find(id);
        if (it != m_cards.end()) {
            cards.insert(id, *it);
            continue;
        }
        Card card;
        if (!reduceMotion) {
            card.opacity = DemoValue(0);
            card.opacity.set(1, now, DemoCurve::easeOut(kArrivalSeconds));
        }
        cards.insert(id, card);
    }
    m_cards = std::move(cards);
    for (auto it = m_cards.begin(); it != m_cards.end(); ++it) {
        const bool on = highlighted == it.key();
        Card& card = it.value();
        place(card.highlight, on ? 1 : 0, now, DemoCurve::easeOut(on ? 0.07 : 0.2), reduceMotion);
        place(card.scale, on && !reduceMotion ? kRaisedScale : 1, now, kRaise, reduceMotion);
        place(card.actions, on ? 1 : 0, now, kRaise, reduceMotion);
    }
    m_highlighted = highlighted;
}

ClipboardListMotion::Look ClipboardListMotion::at(const QUuid& id, qint64 now) const {
    const auto it = m_cards.constFind(id);
    if (it == m_cards.constEnd()) {
        const bool on = m_highlighted == id;
        return {on ? 1.0 : 0.0, 1, on ? 1.0 : 0.0, 1};
    }
    return {std::clamp(it->highlight.at(now), 0.0, 1.0), it->scale.at(now), std::clamp(it->actions.at(now), 0.0, 1.0),
            std::clamp(it->opacity.at(now), 0.0, 1.0)};
}

qint64 ClipboardListMotion::restsAt() const {
    qint64 last = 0;
    for (const Card& card : m_cards)
        for (const DemoValue* v : {&card.highlight, &card.scale, &card.actions, &card.opacity})
            last = std::max(last, v->restsAt());
    return last;
}
