#pragma once

#include "platform/PasteKeys.h"

struct xcb_connection_t;

// The paste chords through the XTest extension, with the keys looked up in the keyboard mapping of
// the moment. Another client's active keyboard grab (a password prompt, a screen locker) counts as
// secure input.
class XTestPasteKeys : public PasteKeys {
public:
    XTestPasteKeys();
    ~XTestPasteKeys() override;

    bool isAvailable() const override { return m_connection != nullptr; }
    bool modifiersHeld() const override;
    bool keyboardGrabbedElsewhere() const override;
    std::optional<quint32> pasteKeyCode(PasteChord chord) const override;
    bool sendPaste(PasteChord chord, quint32 keyCode) override;
    void beep() override;

private:
    std::optional<quint8> keycodeFor(quint32 keysym) const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
};
