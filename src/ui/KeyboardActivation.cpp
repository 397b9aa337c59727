#include "ui/KeyboardActivation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>

namespace {

// The last release seen: a press of the same key at the same server time is its repeat.
struct KeyRelease {
    int key = 0;
    quint32 scanCode = 0;
    quint64 time = 0;
};
KeyRelease lastKeyRelease;

bool isPlainReturn(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A text that takes lines: a held Return there is many new lines, as in any editor.
bool takesLines(QObject* watched) {
    if (auto* edit = qobject_cast<QPlainTextEdit*>(watched)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(watched)) return !edit->isReadOnly();
    return false;
}

class ReturnPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            lastKeyRelease = {key->key(), key->nativeScanCode(), key->timestamp()};
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // A button clicks on Space's release and ignores the repeats Qt marks; one Qt did not mark
        // would press it down again, for the next release to click again.
        if (key->key() == Qt::Key_Space && qobject_cast<QAbstractButton*>(watched) && KeyboardActivation::isRepeat(key))
            return true;
        if (!isPlainReturn(key)) return false;
        // Held: nothing is pressed again, wherever the focus has gone since the press.
        if (KeyboardActivation::isRepeat(key)) return !takesLines(watched);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
        button->click();
        return true;
    }
};

}  // namespace

namespace KeyboardActivation {

void install() {
    static QPointer<QObject> installed;
    if (installed || !qApp) return;
    installed = new ReturnPressesButtons(qApp);
    qApp->installEventFilter(installed);
}

bool isRepeat(const QKeyEvent* press) {
    if (press->isAutoRepeat()) return true;
    // Events made up inside the program (tests, Qt's own) carry no time: never a repeat.
    if (press->timestamp() == 0 || press->timestamp() != lastKeyRelease.time) return false;
    return press->key() == lastKeyRelease.key && press->nativeScanCode() == lastKeyRelease.scanCode;
}

}  // namespace KeyboardActivation
