#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

// One ring gauge of the mini menu: symbol and title at rest, the percentage while hovered or
// focused; a click runs the action.
class MenuMetricGauge : public QAbstractButton {
    Q_OBJECT
public:
    MenuMetricGauge(const QString& title, const QString& symbol, std::optional<int> value, bool monitoringEnabled,
                    bool compact, QWidget* parent = nullptr);

    void setValue(std::optional<int> value, bool monitoringEnabled);
    std::optional<int> value() const { return m_value; }
    QString title() const { return m_title; }
    bool isActive() const { return m_hovering || hasFocus(); }
    QString accessibleValue() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_title;
    QString m_symbol;
    std::optional<int> m_value;
    bool m_monitoringEnabled;
    bool m_compact;
    bool m_hovering = false;
};
