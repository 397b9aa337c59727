#pragma once

#include <QObject>

// The state of one opening of the drop-down panel, shared by the controller and the content.
class MenuPresentation : public QObject {
    Q_OBJECT
public:
    explicit MenuPresentation(QObject* parent = nullptr) : QObject(parent) {}

    bool expanded() const { return m_expanded; }
    bool closing() const { return m_closing; }
    bool showingLocalhost() const { return m_showingLocalhost; }
    void setShowingLocalhost(bool showing);

    // Shown at full size; a pending collapse is abandoned.
    void reveal(bool reduceMotion);
    // The collapse animation runs; the content ignores clicks.
    void collapse();

signals:
    void changed();

private:
    bool m_expanded = false;
    bool m_closing = false;
    bool m_showingLocalhost = false;
};
