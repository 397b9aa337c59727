/*
 * Gives the panel's gauges and its dimming slider their own accessible interfaces, so that a
 * screen reader hears readings in percent. Qt calls the factory with an object's class name, and
 * the factory wraps the object in the matching adapter; the adapters store no values and ask the
 * widget each time. DimmingSlider holds the exact dimming level beside its position, announces
 * changes of it, and passes a value set by assistive technology on as a signal.
 */
#include "tray/PanelAccessibility.h"

#include "tray/MenuMetricGauge.h"
#include "tray/MiniMenuRules.h"

#include <QAccessibleWidget>
#include <cmath>

namespace {

// A gauge is a button (it opens the monitoring settings) whose value is its reading.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(MenuMetricGauge* gauge) : QAccessibleWidget(gauge, QAccessible::Button) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed: the value interface is a second base at another address than this
        // object, and a void pointer cannot be adjusted by the caller.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return gauge()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        // click() makes the button emit clicked, so a press from a reader takes the same path as
        // one from the mouse.
        if (name == pressAction()) gauge()->click();
        else QAccessibleWidget::doAction(name);
    }

    QVariant currentValue() const override {
        const std::optional<int> value = gauge()->value();
        // Without a reading the value is an invalid QVariant and not 0, which would be heard as a
        // real 0 percent.
        return value ? QVariant(*value) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    MenuMetricGauge* gauge() const { return static_cast<MenuMetricGauge*>(object()); }
};

class DimmingSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DimmingSliderAccessible(DimmingSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return slider()->readingText();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->dimPercent(); }
    // Only asks for the level: the menu clamps it and sets the dimmer, and the slider follows at
    // the next refresh. Text that is no number becomes 0, which means no dimming.
    void setCurrentValue(const QVariant& value) override { emit slider()->dimPercentRequested(value.toInt()); }
    // The position counts thousandths, so a slider that ends at 700 gives a highest value of 70
    // percent.
    QVariant maximumValue() const override { return int(std::lround(slider()->maximum() / 10.0)); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    DimmingSlider* slider() const { return static_cast<DimmingSlider*>(object()); }
};

// The names must equal the class names exactly; after a rename the widget would silently fall back
// to Qt's plain interface. The null result lets Qt go on to the base class and its other
// factories.
QAccessibleInterface* panelAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("MenuMetricGauge")) return new GaugeAccessible(static_cast<MenuMetricGauge*>(object));
    if (className == QLatin1String("DimmingSlider"))
        return new DimmingSliderAccessible(static_cast<DimmingSlider*>(object));
    return nullptr;
}

}  // namespace

DimmingSlider::DimmingSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { PanelAccessibility::install(); }

void DimmingSlider::setDimLevel(double dimLevel) {
    // The menu passes the level at every refresh, so an unchanged one must not be announced again.
    // The new level is stored before the event is made, because dimPercent() reads it.
    if (m_dimLevel == dimLevel) return;
    m_dimLevel = dimLevel;
    QAccessibleValueChangeEvent event(this, dimPercent());
    QAccessible::updateAccessibility(&event);
}

int DimmingSlider::dimPercent() const { return MiniMenuRules::dimmingPercent(m_dimLevel); }

QString DimmingSlider::readingText() const { return MiniMenuRules::dimmingAccessibleValue(m_dimLevel); }

namespace PanelAccessibility {

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace PanelAccessibility
