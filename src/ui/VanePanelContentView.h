#pragma once

#include <QWidget>

// The content view of every borderless floating panel: hosts one content widget filling it and,
// with a radius, cuts it to the rounded shape.
class VanePanelContentView : public QWidget {
    Q_OBJECT
public:
    VanePanelContentView(const QRect& frame, QWidget* content, qreal cornerRadius, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    qreal m_cornerRadius;
};
