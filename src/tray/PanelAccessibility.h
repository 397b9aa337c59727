#pragma once

#include <QSlider>

// The dimming slider of the mini menu. It moves in brightness (thousandths), but tells assistive
// technology the dimming level it stands for, in whole percent as the panel words it.
class DimmingSlider : public QSlider {
    Q_OBJECT
public:
    explicit DimmingSlider(QWidget* parent = nullptr);

    void setDimLevel(double dimLevel);
    double dimLevel() const { return m_dimLevel; }
    // Whole percent, cut toward zero; and the spoken text ("Dimming 35 percent").
    int dimPercent() const;
    QString readingText() const;

signals:
    // Assistive technology set a new dimming percentage.
    void dimPercentRequested(int percent);

private:
    double m_dimLevel = 0;
};

namespace PanelAccessibility {
// Registers the accessible interfaces of the gauges and the dimming slider (once).
void install();
}  // namespace PanelAccessibility
