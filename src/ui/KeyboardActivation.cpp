#include "ui/KeyboardActivation.h"

#include "platform/DisplayKeyWatch.h"
#include "platform/KeyRepeatLog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>
#include <QWindow>

namespace {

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

// A field typed into: a held Space there is many spaces.
bool takesText(QObject* watched) {
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) return !edit->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(watched) || takesLines(watched);
}

// Each key event of a window passes here once, after every filter of the application (the
// accessibility bridge's among them, which takes the event away and hands its copy back later),
// and before the window gives it to a widget. A press the display marked as the key held down, or
// a release that belongs to such a press, goes on marked as a repeat when Qt has
// not marked it: from here on every widget, dialog and Qt's own button handling tells it apart
// from a new press, whichever way the event came.
class HeldKeyMarks : public QObject {
public:
    using QObject::QObject;

    void watch(QWindow* window) {
        if (window->property(kWatched).toBool()) return;
        window->setProperty(kWatched, true);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_marking || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() || !repeats(key)) return false;
        QKeyEvent marked(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                         key->nativeModifiers(), key->text(), true, key->count());
        marked.setTimestamp(key->timestamp());
        m_marking = true;
        QCoreApplication::sendEvent(watched, &marked);
        m_marking = false;
        key->setAccepted(marked.isAccepted());
        return true;
    }

private:
    static constexpr const char* kWatched = "tolvaneHeldKeyMarks";

    // What the display said of this event: a press carries its own answer, also in a copy; a
    // release with its time is looked up (Qt marks it only when it already holds the press after it).
    static bool repeats(const QKeyEvent* key) {
        if (key->type() == QEvent::KeyPress) return DisplayKeyWatch::marksRepeat(key->nativeModifiers());
        return key->timestamp() != 0 && key->nativeScanCode() != 0 &&
               DisplayKeyWatch::log().repeatsAfterRelease(key->nativeScanCode(), key->timestamp());
    }

    bool m_marking = false;
};

class ReturnPressesButtons : public QObject {
public:
    explicit ReturnPressesButtons(HeldKeyMarks* marks, QObject* parent) : QObject(parent), m_marks(marks) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        // A window's key events are decided on by the widget they go to, once the window's own
        // filter has marked the repeats.
        if (watched->isWindowType()) {
            m_marks->watch(static_cast<QWindow*>(watched));
            return false;
        }
        if (event->type() == QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool held = KeyboardActivation::isRepeat(key);
        // Held Escape closes or goes back once; a dialog shown meanwhile stays.
        if (key->key() == Qt::Key_Escape && held) return true;
        // A button clicks on Space's release and ignores the repeats Qt marks; one Qt did not mark
        // would press it down again, for the next release to click again. A switch, a row or a
        // list takes a held Space once too; a field takes its spaces.
        if (key->key() == Qt::Key_Space && held) return !takesText(watched);
        if (!isPlainReturn(key)) return false;
        // Held: nothing is pressed again, wherever the focus has gone since the press.
        if (held) return !takesLines(watched);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
        button->click();
        return true;
    }

private:
    HeldKeyMarks* m_marks;
};

}  // namespace

namespace KeyboardActivation {

void install() {
    static QPointer<QObject> installed;
    if (installed || !qApp) return;
    DisplayKeyWatch::start();
    auto* marks = new HeldKeyMarks(qApp);
    installed = new ReturnPressesButtons(marks, qApp);
    qApp->installEventFilter(installed);
    // Every window the keyboard goes to marks its repeats, also before its first key.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, marks, [marks](QWindow* window) {
        if (window)
            marks->watch(window);
        else
            DisplayKeyWatch::log().forgetHeld();  // another program has the keyboard and sees the releases
    });
}

bool isRepeat(const QKeyEvent* press) {
    return press->isAutoRepeat() || DisplayKeyWatch::marksRepeat(press->nativeModifiers());
}

}  // namespace KeyboardActivation
