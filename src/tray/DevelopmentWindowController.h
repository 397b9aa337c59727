#pragma once

#include <QObject>

class StatusPanelModel;

// The development panel shown in development preview. Process-wide.
class DevelopmentWindowController : public QObject {
    Q_OBJECT
public:
    explicit DevelopmentWindowController(QObject* parent = nullptr) : QObject(parent) {}

    // The hub the panel shows; set by the entry before the panel is shown.
    virtual StatusPanelModel* state() const = 0;
    virtual void setState(StatusPanelModel* state) = 0;

    // Shows the panel for the hub, reusing and fronting an existing one.
    virtual void showPanel(StatusPanelModel* state) = 0;

signals:
    void changed();
};
