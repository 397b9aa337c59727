/*
 * Answers the paste questions from public fields and logs successful sends instead of pressing
 * keys.
 */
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
    std::optional<quint32> insertKeyCode = 118;
    QList<quint32> sent;
    QList<PasteChord> chords;
    int beeps = 0;
    std::function<void()> onPaste;

    bool isAvailable() const override { return available; }
    bool modifiersHeld() const override { return held; }
    bool keyboardGrabbedElsewhere() const override { return grabbed; }
    std::optional<quint32> pasteKeyCode(PasteChord chord) const override {
        // An empty optional in the chosen field plays a layout that has no key for that chord.
        return chord == PasteChord::shiftInsert ? insertKeyCode : keyCode;
    }
    bool sendPaste(PasteChord chord, quint32 code) override {
        // A failed send leaves no record and does not run onPaste.
        if (sendFails) return false;
        sent << code;
        chords << chord;
        // Runs after both lists have grown, so the callback already finds this paste at the same
        // index in sent and chords.
        if (onPaste) onPaste();
        return true;
    }
    void beep() override { ++beeps; }
};
