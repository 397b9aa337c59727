#pragma once

#include <QCloseEvent>
#include <QWidget>

// A top-level window of the hub (preferences, onboarding) that tells the hub when it closes.
class HubWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void willClose(QObject* window);

protected:
    void closeEvent(QCloseEvent* event) override {
        emit willClose(this);
        QWidget::closeEvent(event);
    }
};
