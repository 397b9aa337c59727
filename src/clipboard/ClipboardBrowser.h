#pragma once

#include <QObject>

// State of the clipboard picker; the hub only owns it.
class ClipboardBrowser : public QObject {
    Q_OBJECT
public:
    explicit ClipboardBrowser(QObject* parent = nullptr) : QObject(parent) {}

signals:
    void changed();
};
