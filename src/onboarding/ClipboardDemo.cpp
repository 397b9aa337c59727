/*
 * Slides a window of three cards over a repeating pool of four sample entries. Only the counter
 * and the link option are stored; cards() derives the contents on each call, so changing the
 * option also alters cards already listed.
 */
#include "onboarding/ClipboardDemo.h"

#include "core/Localization.h"

namespace {
QString tr2(const char* pl, const char* en) { return locDirect(QString::fromUtf8(pl), QString::fromUtf8(en)); }
}  // namespace

QList<ClipboardDemo::Entry> ClipboardDemo::pool(bool cleanLinks) {
    QString link = QStringLiteral("github.com/tolvane");
    if (!cleanLinks) link += QStringLiteral("?utm_source=news&fbclid=") + QChar(0x2026);
    return {
        {QStringLiteral("link"), link, QStringLiteral("Firefox")},
        {QStringLiteral("photo"), tr2("Obraz · 1920×1080", "Image · 1920×1080"), tr2("Zrzut ekranu", "Screenshot")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("func paste(_ entry: Entry)"),
         QStringLiteral("Code")},
        {QStringLiteral("text.alignleft"), tr2("Notatka ze spotkania o 14:00", "Meeting note at 2 PM"),
         tr2("Notatki", "Notes")},
    };
}

// C++ keeps the dividend's sign, so -1 % 4 is -1 and adding 4 gives 3. At tick 0 the cards are
// therefore entries 0, 3 and 2.
int ClipboardDemo::position(qint64 value) { return int(((value % 4) + 4) % 4); }

ClipboardDemo::Card ClipboardDemo::card(qint64 value, bool selected) const {
    const Entry entry = pool(m_cleanLinks).at(position(value));
    return {value, entry, selected, m_cleanLinks && entry.symbol == QLatin1String("link")};
}

QList<ClipboardDemo::Card> ClipboardDemo::cards() const {
    return {card(m_tick, true), card(m_tick - 1, false), card(m_tick - 2, false)};
}

void ClipboardDemo::tick(qint64 nowMs) {
    ++m_tick;
    // The previous step ends at 1, so without this reset the new one would have no distance to
    // cover.
    DemoMotion::jump(m_step, 0, nowMs);
    m_step.set(1, nowMs, DemoCurve::spring(0.42, 0.8));
}
