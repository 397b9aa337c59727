/*
 * Paints one switcher entry in one of three forms and tells assistive technology when the choice
 * moves. The kind is fixed at construction and decides both the size and the branch that
 * paintEvent() takes. setEntry(), setSelected() and setEdgePhase() change the state that painting
 * reads and ask for a repaint. Only the vertical row draws its choice through the animated
 * m_highlight; the other two kinds draw it from m_selected at once. The accessible interface reads
 * isSelected() when asked, so setSelected() stores the new value before it announces the change.
 */
#include "windows/switcher/views/SwitcherRow.h"

#include "core/ApplicationName.h"
#include "ui/FadedText.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneGlassSurface.h"
#include "ui/VaneStyle.h"
#include "windows/switcher/SwitcherViewRules.h"
#include "windows/switcher/views/WindowSwitcherView.h"
#include "windows/views/ApplicationSwitcherIcon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

constexpr int kVerticalRowHeight = 80;
constexpr int kSearchRowHeight = 52;

// An entry is an item of the list, selected and focused while it is the choice: the panel never
// takes the keyboard's focus (the keys come through a grab), so this is what a reader follows.
class SwitcherRowAccessible : public QAccessibleWidget {
public:
    explicit SwitcherRowAccessible(SwitcherRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The cast holds because the constructor accepts nothing but a SwitcherRow.
        const bool chosen = static_cast<const SwitcherRow*>(widget())->isSelected();
        state.selectable = true;
        state.selected = chosen;
        state.focusable = true;
        state.focused = chosen;
        state.active = chosen;
        return state;
    }
};

// Qt offers an object to the installed factories by class name, and null leaves it to the others.
// The cast then confirms the type before the row is wrapped.
QAccessibleInterface* switcherRowAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("SwitcherRow")) return nullptr;
    auto* row = qobject_cast<SwitcherRow*>(object);
    return row ? new SwitcherRowAccessible(row) : nullptr;
}

}  // namespace

SwitcherRow::SwitcherRow(Kind kind, const SwitchableWindow& entry, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_entry(entry) {
    // A static local is initialised once, so the factory is installed with the first row and not
    // again for later ones. The comma operator supplies the value to store.
    static const bool accessibleInstalled = (QAccessible::installFactory(switcherRowAccessible), true);
    Q_UNUSED(accessibleInstalled);
    // Vertical and search rows fix the height alone and take their width from the layout; a strip
    // item fixes both.
    switch (kind) {
    case Kind::vertical: setFixedHeight(kVerticalRowHeight); break;
    case Kind::strip: setFixedSize(kStripItem); break;
    case Kind::search: setFixedHeight(kSearchRowHeight); break;
    }
    setAccessibleName(kind == Kind::search ? SwitcherViewRules::searchAccessibleName(entry)
                                           : SwitcherViewRules::rowAccessibleName(entry));
}

// The icon is stored whatever the style is, and paintEvent() passes it on for the original style
// alone. The accessible name is built again because it derives from the entry, which may now be a
// different one.
void SwitcherRow::setEntry(const SwitchableWindow& entry, const std::optional<QImage>& icon, SwitcherIconStyle style) {
    m_entry = entry;
    m_icon = icon;
    m_style = style;
    setAccessibleName(m_kind == Kind::search ? SwitcherViewRules::searchAccessibleName(entry)
                                             : SwitcherViewRules::rowAccessibleName(entry));
    update();
}

void SwitcherRow::setSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    announceSelection();
    const std::optional<int> fade = SwitcherViewRules::highlightFadeMs(selected, WindowSwitcherView::motionAllowed());
    // The running fade must stop first, or two animations would write m_highlight in turn. It was
    // started with DeleteWhenStopped, so stopping also disposes of it, and the QPointer becomes
    // null when it is gone.
    if (m_fade) m_fade->stop();
    // A strip item, a search row, a hidden row or a missing duration takes the end value at once,
    // without a fade.
    if (m_kind != Kind::vertical || !fade || !isVisible()) {
        m_highlight = selected ? 1 : 0;
        update();
        return;
    }
    // The highlight arrives quickly and leaves slowly.
    auto* animation = new QVariantAnimation(this);
    // Starting from the current value keeps a reversal smooth: a row that loses the choice while
    // its highlight is at 0.6 fades from 0.6 to 0, without jumping to 1 first.
    animation->setStartValue(m_highlight);
    animation->setEndValue(selected ? 1.0 : 0.0);
    animation->setDuration(*fade);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toReal();
        update();
    });
    m_fade = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SwitcherRow::setEdgePhase(double phase) {
    // Exact comparison is enough here, as it merely saves a repaint for an unchanged phase.
    if (m_phase == phase) return;
    m_phase = phase;
    update();
}

QSize SwitcherRow::sizeHint() const {
    switch (m_kind) {
    case Kind::vertical: return {360, kVerticalRowHeight};
    case Kind::strip: return kStripItem;
    case Kind::search: return {360, kSearchRowHeight};
    }
    return {};
}

void SwitcherRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor accent = VaneStyle::accent(pal);
    const QRectF area = rect();
    const bool motion = WindowSwitcherView::motionAllowed();
    // The size of 46 is for the vertical row; the strip changes it to 54 and the search row to 30
    // before painting.
    ApplicationSwitcherIcon::Look look{m_entry.appName, m_entry.desktopId, m_style,
                                       m_style == SwitcherIconStyle::original ? m_icon : std::nullopt, 46,
                                       bool(m_entry.tab)};

    if (m_kind == Kind::vertical) {
        // Rows shrink and fade as they leave the list over an edge; the selected one grows.
        qreal scale = SwitcherViewRules::edgeScale(m_phase);
        if (m_selected && motion) scale *= 1.035;
        painter.setOpacity(SwitcherViewRules::edgeOpacity(m_phase));
        // The row is drawn small enough that the selected one's growth stays inside it.
        painter.translate(area.center());
        // With an edge scale of 1, a row at rest is drawn at 1 / 1.035, about 0.966 of its size,
        // and the selected one with motion at exactly 1. The widget would clip anything larger.
        // The two translations keep the centre in place.
        painter.scale(scale / 1.035, scale / 1.035);
        painter.translate(-area.center());
        const QRectF shape = area.adjusted(1, 1, -1, -1);
        const VaneGlassSurface::MatteLook matte = VaneGlassSurface::matteLook(
            pal, shape, false, VaneStyle::accessibility().reduceTransparency, VaneStyle::accessibility().increasedContrast,
            false);
        QPainterPath path;
        path.addRoundedRect(shape, 22, 22);
        painter.fillPath(path, matte.backdrop);
        painter.strokePath(path, QPen(matte.stroke, matte.strokeWidth));
        if (m_highlight > 0) {
            painter.save();
            // The highlight multiplies the edge opacity instead of replacing it, so both fade
            // together: 0.5 at the edge and a highlight of 0.4 give 0.2. restore() brings back the
            // row's own opacity for the icon and texts.
            painter.setOpacity(painter.opacity() * m_highlight);
            QColor fill = accent;
            fill.setAlphaF(0.16f);
            painter.fillPath(path, fill);
            QColor stroke = accent;
            stroke.setAlphaF(0.9f);
            QPainterPath inner;
            // The inset is half of the 1.3 stroke, so the line's outer side meets the edge of the
            // shape. The radius shrinks by the same 0.65, from 22 to 21.35, which keeps the
            // corners parallel.
            inner.addRoundedRect(shape.adjusted(0.65, 0.65, -0.65, -0.65), 21.35, 21.35);
            painter.strokePath(inner, QPen(stroke, 1.3));
            painter.restore();
        }
        const QRectF iconRect(20, (area.height() - 46) / 2, 46, 46);
        ApplicationSwitcherIcon::paint(painter, iconRect, look);
        // The icon ends at 66, so the text starts at 80. A row 360 wide leaves 260 for it, or 241
        // beside the minimized mark, which takes 11 and a gap of 8.
        const qreal textLeft = iconRect.right() + 14;
        qreal textRight = area.width() - 20;
        if (m_entry.minimized) {
            SymbolIcons::paint(painter, QRectF(textRight - 11, area.height() / 2 - 5.5, 11, 11),
                               QStringLiteral("minus.rectangle"), VaneStyle::secondary(pal), 11);
            textRight -= 19;
        }
        const QFont name = VaneStyle::sized(font(), 14, QFont::DemiBold), detail = VaneStyle::sized(font(), 11);
        const qreal nameHeight = QFontMetricsF(name).height(), detailHeight = QFontMetricsF(detail).height();
        // The two lines and the gap of 4 between them are centred as one block, whatever heights
        // the fonts have.
        const qreal top = (area.height() - nameHeight - 4 - detailHeight) / 2;
        painter.setFont(name);
        painter.setPen(pal.color(QPalette::WindowText));
        const qreal width = textRight - textLeft;
        FadedText::draw(painter, QRectF(textLeft, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(name).elidedText(SwitcherViewRules::shownName(m_entry), Qt::ElideRight, width));
        painter.setFont(detail);
        painter.setPen(VaneStyle::secondary(pal));
        const QString second = m_entry.window ? m_entry.title : ApplicationName::unnamed();
        FadedText::draw(painter, QRectF(textLeft, top + nameHeight + 4, width, detailHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(detail).elidedText(second, Qt::ElideRight, width));
        return;
    }

    if (m_kind == Kind::strip) {
        // The highlight behind the item is the strip's track; the item marks itself with the
        // icon scale, the name's weight and colour and the capsule.
        look.size = 54;
        look.isTab = false;
        const QRectF iconFrame((area.width() - 64) / 2, 4, 64, 58);
        painter.save();
        // Here the other items shrink a little and the chosen one stays at full size, so no icon
        // outgrows its frame. Without motion they are all drawn at full size.
        const qreal scale = (motion && !m_selected) ? 0.985 : 1.0;
        painter.translate(iconFrame.center());
        painter.scale(scale, scale);
        painter.translate(-iconFrame.center());
        ApplicationSwitcherIcon::paint(painter, iconFrame, look);
        painter.restore();
        QFont name = VaneStyle::sized(font(), 11, m_selected ? QFont::DemiBold : QFont::Medium);
        // The chosen entry's bolder name would be cut where the others fit: it gives up a little
        // size first, down to 10 points, before it is shortened.
        const qreal nameWidth = area.width() - 8;
        const QString shown = SwitcherViewRules::shownName(m_entry);
        // The first check measures the 11 point font set above. If the name is too wide it gets
        // 10.5 and, if that fails too, 10; then points is 9.5 and the loop ends. A name still
        // wider than 92 − 8 = 84 is left to elidedText() below.
        for (qreal points = 10.5;
             m_selected && points >= 10 && QFontMetricsF(name).horizontalAdvance(shown) > nameWidth; points -= 0.5)
            name = VaneStyle::sized(font(), points, QFont::DemiBold);
        painter.setFont(name);
        painter.setPen(m_selected ? VaneStyle::accentHighlight(pal) : VaneStyle::secondary(pal));
        const QRectF nameRect(4, iconFrame.bottom() + 9, nameWidth, QFontMetricsF(name).height());
        FadedText::draw(painter, nameRect, Qt::AlignHCenter | Qt::AlignTop,
                        QFontMetricsF(name).elidedText(shown, Qt::ElideRight, nameRect.width()));
        if (m_selected) {
            QPainterPath capsule;
            // In an item of 92 by 104 the capsule lies at x 39 and y 99, which leaves 3 below it.
            capsule.addRoundedRect(QRectF((area.width() - 14) / 2, area.height() - 3 - 2, 14, 2), 1, 1);
            painter.fillPath(capsule, accent);
        }
        return;
    }

    // Search row.
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(area, 8, 8);
        painter.fillPath(path, VaneStyle::primary(pal, 0.1));
    }
    look.size = 30;
    const QRectF iconRect(10, (area.height() - 30) / 2, 30, 30);
    ApplicationSwitcherIcon::paint(painter, iconRect, look);
    const qreal textLeft = iconRect.right() + 12;
    qreal textRight = area.width() - 10;
    if (m_selected) {
        SymbolIcons::paint(painter, QRectF(textRight - 11, area.height() / 2 - 5.5, 11, 11), QStringLiteral("return"),
                           VaneStyle::primary(pal, 0.35), 11);
        // The mark takes 11 and a gap of 12, so the title of the selected row is shortened earlier
        // than that of the others.
        textRight -= 23;
    }
    const QFont title = VaneStyle::sized(font(), 13, m_selected ? QFont::Medium : QFont::Normal), subtitle = VaneStyle::sized(font(), 10.5);
    const qreal titleHeight = QFontMetricsF(title).height(), subtitleHeight = QFontMetricsF(subtitle).height();
    const qreal top = (area.height() - titleHeight - 4 - subtitleHeight) / 2;
    const qreal width = textRight - textLeft;
    painter.setFont(title);
    painter.setPen(pal.color(QPalette::WindowText));
    FadedText::draw(painter, QRectF(textLeft, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(m_entry.title, Qt::ElideRight, width));
    painter.setFont(subtitle);
    painter.setPen(VaneStyle::secondary(pal));
    FadedText::draw(painter, QRectF(textLeft, top + titleHeight + 4, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(subtitle).elidedText(SwitcherViewRules::searchSubtitle(m_entry), Qt::ElideRight, width));
}

void SwitcherRow::announceSelection() {
    // Nobody listening: no interface is made for it.
    if (!QAccessible::isActive()) return;
    // The flags name the states that changed, not their new values; a listener reads those from
    // the row's interface. One event therefore serves both a row that gains the choice and one
    // that loses it.
    QAccessible::State changed;
    changed.selected = true;
    changed.focused = true;
    changed.active = true;
    QAccessibleStateChangeEvent state(this, changed);
    QAccessible::updateAccessibility(&state);
    // Focus is reported by the row that gains the choice; a second report from the one losing it
    // would point a reader to the wrong entry.
    if (!m_selected) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}
