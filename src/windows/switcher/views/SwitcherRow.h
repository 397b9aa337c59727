#pragma once

#include "windows/SwitchableWindow.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// One entry of a list: a vertical row, a strip item or a search row, painted by itself.
class SwitcherRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { vertical, strip, search };
    SwitcherRow(Kind kind, const SwitchableWindow& entry, QWidget* parent);

    const SwitchableWindow& entry() const { return m_entry; }
    void setEntry(const SwitchableWindow& entry, const std::optional<QImage>& icon, SwitcherIconStyle style);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal highlight() const { return m_highlight; }
    // The edge effect of the vertical list, -1 … 1 (0 inside).
    void setEdgePhase(double phase);
    double edgePhase() const { return m_phase; }

    QSize sizeHint() const override;

    // A strip item's size.
    static constexpr QSize kStripItem{92, 104};

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Tells a screen reader that the choice came to or left this entry.
    void announceSelection();

    Kind m_kind;
    SwitchableWindow m_entry;
    std::optional<QImage> m_icon;
    SwitcherIconStyle m_style = SwitcherIconStyle::themed;
    bool m_selected = false;
    qreal m_highlight = 0;  // the selection overlay's opacity
    QPointer<QVariantAnimation> m_fade;
    double m_phase = 0;
};
