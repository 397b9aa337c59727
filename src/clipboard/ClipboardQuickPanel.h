#pragma once

#include "clipboard/ClipboardBrowser.h"
#include "clipboard/ClipboardManager.h"
#include "clipboard/ClipboardPaste.h"
#include "core/Clock.h"
#include "platform/DesktopWindows.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// At info ("tolvane.clipboard.quickpanel.info=true" in QT_LOGGING_RULES) each opening writes how
// long after the shortcut its first rows were drawn; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcClipboardQuickPanel)

// What the quick panel's controller needs of the panel window; the view implements it.
class ClipboardPanelSurface {
public:
    virtual ~ClipboardPanelSurface() = default;
    virtual bool isShown() const = 0;
    // Moves the panel (none: it stays where it was), shows it above other windows and gives it
    // the keyboard.
    virtual void present(std::optional<QPoint> topLeft) = 0;
    virtual void dismiss() = 0;
    // The search field holds selected text (Ctrl+C then copies that text, not an entry).
    virtual bool searchHasSelectedText() const = 0;
    // Does ahead, while hidden, the work a first showing would pay (styles, layout, the native
    // window, the cards' fonts), so the first opening costs what later ones do.
    virtual void prepare() {}
};

// The quick panel's controller: opens the panel at the pointer for the application in front,
// closes it, turns keys into moves and choices, and runs the choose-and-paste flow (copy the
// entry back, close the panel, paste it into that application). Main thread only.
class ClipboardQuickPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 640;
    // How long a choice made before the list answers the search waits for it: then it acts on
    // the list as it is, or, while no answer to the typed query has come, not at all. A copy
    // announced before the choice and still being read is waited for however long its reading
    // takes (the reader's own limits end it): the choice acts on it, never on an older entry.
    static constexpr int kAnswerWaitMs = 1500;

    struct Services {
        ClipboardManager* manager = nullptr;
        ClipboardBrowser* browser = nullptr;
        DesktopWindows* windows = nullptr;  // may be absent: no target, nothing pasted
        ClipboardPaste::Services paste;
        // The pointer, in screen coordinates (y down).
        std::function<QPointF()> pointer;
        // The work area of the screen under a point; none when there is no screen.
        std::function<std::optional<QRect>(QPointF)> workAreaAt;
        // Makes the panel window at the first opening.
        std::function<std::unique_ptr<ClipboardPanelSurface>(ClipboardQuickPanel&)> makeSurface;
        // The hub's one-line message to the user.
        std::function<void(std::optional<QString>)> showMessage;
    };

    explicit ClipboardQuickPanel(Services services, QObject* parent = nullptr);
    ~ClipboardQuickPanel() override;

    // The panel's top-left corner for a pointer and a work area (screen coordinates, y down):
    // right of the pointer unless that leaves the work area, its top 30 above the pointer, kept
    // 10 inside the work area, the left and top margins winning when the area is too small.
    static QPoint placement(QPointF pointer, const QRect& workArea);

    // Makes the panel window ahead of its first opening and readies it, without showing it.
    void prepare();
    // The shortcut's action: closes the panel (cancelling a choice) when it is shown, else opens it.
    void toggle();
    void show();
    // returnFocus: give the keyboard back to the target (Escape, the close button, the shortcut,
    // a choice), not when the panel lost it to another window.
    void hide(bool cancelSelection = true, bool returnFocus = false);
    // Copies the entry back and, in paste mode unless copyOnly, pastes it into the target. Made
    // before the list is ready (isReady), it waits for it, and is given up when the entry is no
    // longer shown then.
    void choose(const ClipboardEntry& entry, bool plainText, bool copyOnly);
    // The list shown answers the query typed and holds every copy announced before the opening.
    bool isReady() const;

    // Keys typed while the panel has the keyboard. `key` is a Qt::Key; true when consumed (the
    // search field does not see it).
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // The panel lost the keyboard: it closes unless an entry is being previewed.
    void surfaceLostFocus();
    // The panel drew its rows (or its empty state) for the first time since it was opened.
    void surfacePainted();

    ClipboardPanelSurface* surface() const { return m_surface.get(); }
    bool isShown() const { return m_surface && m_surface->isShown(); }
    std::optional<DesktopWindow> target() const { return m_target; }
    QUuid selectionID() const { return m_selectionID; }
    bool isChoosing() const { return m_choice != nullptr; }
    // The entries the panel holds now (the first of those it shows: ClipboardBrowser::window()).
    QList<ClipboardEntry> shownEntries() const;

private:
    void cancelChoice();
    // Runs `act` once the list is ready (at once when it is); one waits at a time, the last.
    void actWhenReady(std::function<void()> act);
    // Whether a choice made now waits: for the list, or for a copy announced before it that the
    // history is still reading (its wait is started here).
    bool mustWait();
    void readinessChanged();
    std::optional<DesktopWindow> captureTarget();

    Services m_services;
    std::unique_ptr<ClipboardPanelSurface> m_surface;
    std::optional<DesktopWindow> m_target;
    // The last application other than this program that was in front at an opening.
    std::optional<DesktopWindow> m_lastExternal;
    QUuid m_selectionID = QUuid::createUuid();
    // Counts the openings, so that a loss of the keyboard reported late closes only its own.
    quint64 m_openings = 0;
    // Since the last opening's shortcut, until its rows are drawn.
    QElapsedTimer m_opening;
    // Present while a choice runs; setting it cancels the copy and the paste.
    std::shared_ptr<bool> m_choice;
    // The history has read what was announced before this opening (and before a choice).
    bool m_caughtUp = true;
    // The choice waiting was made while a copy was being read: it acts only once that copy is in.
    bool m_waitsForCopy = false;
    // A choice waiting for the list, and the time it waits.
    std::function<void()> m_waiting;
    std::unique_ptr<Clock::Timer> m_waitLimit;
};
