#pragma once

#include "platform/PasteKeys.h"

#include <QList>
#include <functional>

// Records the pastes it is asked to send; onPaste lets a test play the target taking the text.
class FakePasteKeys : public PasteKeys {
public:
    bool available = true;
    bool held = false;
    bool grabbed = false;
    std::optional<quint32> keyCode = 55;
    bool sendFails = false;
    QList<quint32> sent;
    int beeps = 0;
    std::function<void()> onPaste;

    bool isAvailable() const override { return available; }
    bool modifiersHeld() const override { return held; }
    bool keyboardGrabbedElsewhere() const override { return grabbed; }
    std::optional<quint32> pasteKeyCode() const override { return keyCode; }
    bool sendPaste(quint32 code) override {
        if (sendFails) return false;
        sent << code;
        if (onPaste) onPaste();
        return true;
    }
    void beep() override { ++beeps; }
};
