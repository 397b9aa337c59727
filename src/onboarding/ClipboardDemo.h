#pragma once

#include "onboarding/DemoMotion.h"

#include <QList>
#include <QString>

// The clipboard demo: a history of sample copies that gains a new card at the top every tick.
class ClipboardDemo {
public:
    static constexpr int intervalMs = 1600;

    struct Entry {
        QString symbol;
        QString title;
        QString detail;
    };
    struct Card {
        qint64 value;  // the tick that brought the card in; identifies it
        Entry entry;
        bool selected;
        bool cleanLabel;  // the link was cleaned of its tracking query
    };

    explicit ClipboardDemo(bool cleanLinks = true) : m_cleanLinks(cleanLinks) {}

    // Built on every call, so the texts follow the language of the moment.
    static QList<Entry> pool(bool cleanLinks);
    // The pool position of a card value; negative values wrap to the end.
    static int position(qint64 value);

    bool cleanLinks() const { return m_cleanLinks; }
    void setCleanLinks(bool on) { m_cleanLinks = on; }
    qint64 ticks() const { return m_tick; }

    // Top to bottom: the values tick, tick - 1, tick - 2; the top one is selected.
    QList<Card> cards() const;
    Card card(qint64 value, bool selected) const;

    void tick(qint64 nowMs);
    // Progress of the last step: 0 when it began, 1 once the cards have settled.
    double step(qint64 nowMs) const { return m_step.at(nowMs); }
    qint64 restsAt() const { return m_step.restsAt(); }
    bool moving(qint64 nowMs) const { return restsAt() > nowMs; }

private:
    bool m_cleanLinks;
    qint64 m_tick = 0;
    DemoValue m_step{1};
};
