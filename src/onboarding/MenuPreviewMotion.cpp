/*
 * Turns a preview input into cards and parts with fixed places, then carries those pieces from one
 * input to the next. layout() gives the places at rest. jump() adopts them as they are, while
 * moveTo() matches them by key against the entries held now and retargets, adds or retires
 * entries. at() samples the entries at a moment and groups them in drawing order. Matching relies
 * on the keys, which must be unique within one layout and stay the same between inputs.
 */
#include "onboarding/MenuPreviewMotion.h"

#include <QSet>
#include <algorithm>

namespace MenuPreview {

namespace {

constexpr qreal kRowHeight = 32;
constexpr qreal kGaugesHeight = 96 + 1;   // with the divider under it
constexpr qreal kDimmingHeight = 1 + 80;  // with the divider over it
constexpr qreal kServerHeight = 30;

}  // namespace

QList<MenuPreviewPiece> layout(const MenuPreviewInput& input) {
    QList<MenuPreviewPiece> cards;
    QList<MenuPreviewPiece> parts;
    using Kind = MenuPreviewPiece::Kind;
    auto part = [&parts](Kind kind, const QString& key, const QString& card, int index, const QRectF& rect) {
        parts.append({kind, key, card, index, rect});
    };

    // The main card: gauges, the rows in their padding, the dimming block.
    qreal y = 0;
    if (showsGauges(input)) {
        part(Kind::gauges, QStringLiteral("main/gauges"), QStringLiteral("main"), 0, QRectF(0, y, kWidth, kGaugesHeight));
        y += kGaugesHeight;
    }
    y += 10;
    const QList<Row> rowList = rows(input);
    for (int i = 0; i < rowList.size(); ++i) {
        // Keyed by the row's field name, not its position: when a row above goes, this one is
        // found again and slides up by 32 instead of fading out and in.
        part(Kind::row, QStringLiteral("main/row/") + rowList[i].key, QStringLiteral("main"), i,
             QRectF(14, y, kWidth - 28, kRowHeight));
        y += kRowHeight;
    }
    y += 10;
    if (input.configuration.screenDimming) {
        part(Kind::dimming, QStringLiteral("main/dimming"), QStringLiteral("main"), 0, QRectF(0, y, kWidth, kDimmingHeight));
        y += kDimmingHeight;
    }

    qreal top = 0;
    auto card = [&](const char* name, qreal height) {
        cards.append({Kind::card, QString::fromLatin1(name), QString::fromLatin1(name), 0, QRectF(0, top, kWidth, height)});
        top += height + kCardSpacing;
    };
    // The main card starts at 0, so the y of its parts needed no offset. With gauges, three rows
    // and dimming y is 97 + 10 + 96 + 10 + 81 = 294, and the next card starts at 302.
    card("main", y);
    if (input.configuration.localhost) card("localhost", 34);
    if (!input.agentKinds.isEmpty()) card("agents", 42);
    if (showsServerCard(input)) {
        const QList<SSHServer> shown = visibleServers(input.sshServers);
        // The card's height is known only after its entries are placed, so top runs ahead through
        // them and is then put back for card() to use. Three servers give 31 + 31 + 30 = 92.
        const qreal start = top;
        QSet<QString> seen;
        for (int i = 0; i < shown.size(); ++i) {
            // A divider under every entry but the last belongs to the entry above it.
            const qreal h = kServerHeight + (i + 1 < shown.size() ? 1 : 0);
            // Entries with the same id get "+" appended until the key is free. With equal keys,
            // moveTo() would match both to the first entry found.
            QString key = QStringLiteral("servers/") + shown[i].id.toString(QUuid::WithoutBraces);
            while (seen.contains(key)) key += QLatin1Char('+');
            seen.insert(key);
            part(Kind::server, key, QStringLiteral("servers"), i, QRectF(0, top, kWidth, h));
            top += h;
        }
        const qreal height = top - start;
        top = start;
        card("servers", height);
    }
    card("footer", 44);
    return cards + parts;
}

qreal layoutHeight(const MenuPreviewInput& input) {
    qreal bottom = 0;
    for (const MenuPreviewPiece& p : layout(input)) bottom = std::max(bottom, p.rect.bottom());
    return bottom;
}

bool animates(const MenuPreviewInput& before, const MenuPreviewInput& after) {
    return !(before.configuration == after.configuration) || before.agentKinds != after.agentKinds ||
           before.sshServers != after.sshServers;
}

}  // namespace MenuPreview

// Drops all motion and history: values start at rest, and opacity and scale keep Entry's default
// of 1.
void MenuPreviewMotion::jump(Input input) {
    m_entries.clear();
    for (const MenuPreviewPiece& piece : MenuPreview::layout(*input)) {
        Entry e;
        e.piece = piece;
        e.top = DemoValue(piece.rect.top());
        e.height = DemoValue(piece.rect.height());
        e.input = input;
        m_entries.append(e);
    }
    m_height = DemoValue(MenuPreview::layoutHeight(*input));
    m_restsAt = 0;
}

void MenuPreviewMotion::moveTo(Input input, qint64 nowMs, DemoCurve curve) {
    // Has to come before the lookups, or a piece that has already faded out would be found by key
    // and slide in from its old place instead of entering as new.
    prune(nowMs);
    const QList<MenuPreviewPiece> pieces = MenuPreview::layout(*input);
    QSet<QString> keys;
    for (const MenuPreviewPiece& p : pieces) keys.insert(p.key);
    auto find = [this](const QString& key) -> Entry* {
        for (Entry& e : m_entries)
            if (e.piece.key == key) return &e;
        return nullptr;
    };
    // A part on a card that enters comes with the card's own fade.
    auto cardEnters = [&](const MenuPreviewPiece& p) {
        // m_entries stays untouched until the end of the move, so this sees the card as it was
        // before, even when the card's own piece has been handled already.
        const Entry* card = find(p.card);
        return !card || card->leaving;
    };

    QList<Entry> next;
    for (const MenuPreviewPiece& piece : pieces) {
        Entry e;
        if (Entry* old = find(piece.key)) {
            // The copy takes the running values along, so a retargeted piece continues from where
            // it stands now.
            e = *old;
            // A piece already heading for its place keeps its motion.
            if (e.top.target() != piece.rect.top()) e.top.set(piece.rect.top(), nowMs, curve);
            if (e.height.target() != piece.rect.height()) e.height.set(piece.rect.height(), nowMs, curve);
            if (e.leaving) {
                e.leaving = false;
                e.opacity.set(1, nowMs, curve);
                e.scale.set(1, nowMs, curve);
            }
        } else {
            e.top = DemoValue(piece.rect.top());
            e.height = DemoValue(piece.rect.height());
            // A card's opacity also applies to its parts. If both faded, they would multiply:
            // halfway, 0.5 * 0.5 shows the part at 0.25 while its card is at 0.5.
            const bool withCard = piece.kind != MenuPreviewPiece::Kind::card && cardEnters(piece);
            e.opacity = DemoValue(withCard ? 1 : 0);
            e.opacity.set(1, nowMs, curve);
            if (piece.key == QLatin1String("agents")) {
                e.scale = DemoValue(MenuPreview::kAgentsEntryScale);
                e.scale.set(1, nowMs, curve);
            }
        }
        e.piece = piece;
        e.input = input;
        next.append(e);
    }
    // Pieces absent from the new layout. Each is a copy that keeps its old input, and one already
    // fading to 0 passes through unchanged.
    for (Entry e : m_entries) {
        if (keys.contains(e.piece.key)) continue;
        if (e.leaving && e.piece.kind != MenuPreviewPiece::Kind::card && keys.contains(e.piece.card) &&
            e.opacity.target() > 0) {
            // It was going with its card, which now stays: it fades out on its own.
            e.opacity.set(0, nowMs, curve);
        } else if (!e.leaving) {
            e.leaving = true;
            // Stays where it stood while it fades; a part on a leaving card goes with the card.
            e.top = DemoValue(e.top.at(nowMs));
            e.height = DemoValue(e.height.at(nowMs));
            const bool withCard = e.piece.kind != MenuPreviewPiece::Kind::card && !keys.contains(e.piece.card);
            // A part going with its card holds its present opacity. That target above 0 is what
            // the branch above recognises if the card returns without the part.
            e.opacity.set(withCard ? e.opacity.at(nowMs) : 0, nowMs, curve);
            if (e.piece.key == QLatin1String("agents")) e.scale.set(MenuPreview::kAgentsEntryScale, nowMs, curve);
        }
        next.append(e);
    }
    m_entries = next;
    const qreal height = MenuPreview::layoutHeight(*input);
    if (m_height.target() != height) m_height.set(height, nowMs, curve);

    m_restsAt = m_height.restsAt();
    for (const Entry& e : m_entries)
        m_restsAt = std::max({m_restsAt, e.top.restsAt(), e.height.restsAt(), e.opacity.restsAt(), e.scale.restsAt()});
}

bool MenuPreviewMotion::gone(const Entry& entry, qint64 nowMs) const {
    // Decided by time and not by opacity, since a part that leaves with its card never fades to 0
    // itself.
    return entry.leaving && nowMs >= entry.opacity.restsAt();
}

void MenuPreviewMotion::prune(qint64 nowMs) {
    m_entries.removeIf([&](const Entry& e) { return gone(e, nowMs); });
}

QList<MenuPreviewMotion::Drawn> MenuPreviewMotion::at(qint64 nowMs) const {
    QList<Drawn> leavingCards;  // beneath the cards that slide over them
    QList<Drawn> cards;
    QList<Drawn> parts;
    for (const Entry& e : m_entries) {
        if (gone(e, nowMs)) continue;
        Drawn d;
        d.piece = e.piece;
        // Only top and height move; left and width are those at rest. A spring can overshoot, so
        // the height is kept from going negative and the opacity within 0 to 1.
        d.piece.rect = QRectF(e.piece.rect.left(), e.top.at(nowMs), e.piece.rect.width(), std::max(0.0, e.height.at(nowMs)));
        d.opacity = std::clamp(e.opacity.at(nowMs), 0.0, 1.0);
        d.scale = e.scale.at(nowMs);
        d.leaving = e.leaving;
        d.input = e.input;
        if (e.piece.kind != MenuPreviewPiece::Kind::card) parts.append(d);
        else (e.leaving ? leavingCards : cards).append(d);
    }
    return leavingCards + cards + parts;
}
