#include "clipboard/ClipboardQuickPanel.h"

#include "core/Localization.h"
#include "platform/Pasteboard.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcClipboardQuickPanel, "tolvane.clipboard.quickpanel", QtWarningMsg)

ClipboardQuickPanel::ClipboardQuickPanel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    connect(m_services.browser, &ClipboardBrowser::changed, this, &ClipboardQuickPanel::readinessChanged);
}

ClipboardQuickPanel::~ClipboardQuickPanel() {
    if (m_choice) *m_choice = true;
}

QPoint ClipboardQuickPanel::placement(QPointF pointer, const QRect& workArea) {
    const int mx = int(std::floor(pointer.x()));
    const int my = int(std::floor(pointer.y()));
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    int x = mx + 12;
    if (right - 10 < mx + 12 + kWidth) x = mx - kWidth - 12;
    x = std::min(x, right - kWidth - 10);
    x = std::max(x, workArea.x() + 10);
    int y = my - 30;
    if (y + kHeight > bottom - 10) y = bottom - kHeight - 10;
    if (y < workArea.y() + 10) y = workArea.y() + 10;
    return {x, y};
}

QList<ClipboardEntry> ClipboardQuickPanel::shownEntries() const {
    return m_services.browser->shown(m_services.manager->history());
}

void ClipboardQuickPanel::prepare() {
    if (m_surface) return;
    if (m_services.makeSurface) m_surface = m_services.makeSurface(*this);
    if (m_surface) m_surface->prepare();
}

void ClipboardQuickPanel::toggle() {
    if (isShown())
        hide(true, true);
    else
        show();
}

bool ClipboardQuickPanel::isReady() const {
    return m_caughtUp && m_services.browser->isAnswered();
}

bool ClipboardQuickPanel::mustWait() {
    ClipboardManager* manager = m_services.manager;
    if (m_caughtUp && manager && manager->isReadingCopies()) {
        // A copy made just before the choice (a slow owner still answering): it comes first.
        m_caughtUp = false;
        manager->afterReads(this, [this, opening = m_openings] {
            if (opening != m_openings) return;
            m_caughtUp = true;
            readinessChanged();
        });
    }
    return !isReady();
}

void ClipboardQuickPanel::actWhenReady(std::function<void()> act) {
    if (!mustWait()) return act();
    m_waiting = std::move(act);
    m_waitsForCopy = !m_caughtUp;
    m_services.browser->setReadingCopy(m_waitsForCopy);
    if (!m_services.paste.clock || m_services.browser->isAnswered()) return;
    m_waitLimit = m_services.paste.clock->singleShot(kAnswerWaitMs, [self = QPointer<ClipboardQuickPanel>(this)] {
        if (!self) return;
        auto limit = std::move(self->m_waitLimit);  // the clock keeps this call alive
        // No answer to the query: nothing the user saw. A copy still being read is waited for.
        if (!self->m_services.browser->isAnswered()) {
            self->m_waiting = nullptr;
            self->m_waitsForCopy = false;
            self->m_services.browser->setReadingCopy(false);
        }
    });
}

void ClipboardQuickPanel::readinessChanged() {
    if (!m_waiting || !isReady()) return;
    m_waitLimit.reset();
    auto act = std::exchange(m_waiting, nullptr);
    m_services.browser->setReadingCopy(false);
    // The copy it waited for could not be read: its notice says so, and no older entry is
    // written in its place.
    if (std::exchange(m_waitsForCopy, false) && m_services.manager && m_services.manager->lastCopyUnread()) return;
    // Later, as its own step: the view highlights the first match of an answer right after the
    // browser takes it.
    QTimer::singleShot(0, this, [this, act = std::move(act), opening = m_openings] {
        if (opening == m_openings && isShown()) act();
    });
}

void ClipboardQuickPanel::cancelChoice() {
    m_waiting = nullptr;
    m_waitsForCopy = false;
    m_services.browser->setReadingCopy(false);
    m_waitLimit.reset();
    if (m_choice) *m_choice = true;
    m_choice.reset();
    m_selectionID = QUuid::createUuid();
    m_services.browser->setSelecting(false);
}

std::optional<DesktopWindow> ClipboardQuickPanel::captureTarget() {
    DesktopWindows* windows = m_services.windows;
    if (!windows || !windows->isAvailable()) return std::nullopt;
    const auto front = windows->activeWindow();
    if (!front) return std::nullopt;
    // With one of our own windows in front, paste where the user was before.
    if (front->pid == windows->ownPid()) return m_lastExternal;
    m_lastExternal = front;
    return front;
}

void ClipboardQuickPanel::show() {
    m_opening.start();
    ++m_openings;
    cancelChoice();
    m_target = captureTarget();
    // A copy announced before the opening is listed before a choice acts on the list.
    m_caughtUp = false;
    if (m_services.manager)
        m_services.manager->catchUp(this, [this, opening = m_openings] {
            if (opening != m_openings) return;
            m_caughtUp = true;
            readinessChanged();
        });
    else
        m_caughtUp = true;

    const QPointF pointer = m_services.pointer ? m_services.pointer() : QPointF();
    ClipboardBrowser& browser = *m_services.browser;
    browser.reset(pointer);
    browser.setTargetName(m_target && !m_target->appName.isEmpty() ? std::optional(m_target->appName)
                                                                   : std::nullopt);

    if (!m_surface && m_services.makeSurface) m_surface = m_services.makeSurface(*this);
    if (!m_surface) return;
    std::optional<QPoint> topLeft;
    if (m_services.workAreaAt)
        if (const auto area = m_services.workAreaAt(pointer)) topLeft = placement(pointer, *area);
    m_surface->present(topLeft);
}

void ClipboardQuickPanel::hide(bool cancelSelection, bool returnFocus) {
    if (cancelSelection) cancelChoice();
    const bool wasShown = isShown();
    if (m_surface) m_surface->dismiss();
    // The notices were in view while the panel was open.
    if (wasShown && m_services.manager) m_services.manager->dismissStorageNotice();
    // The window manager may keep the hidden panel as its active window, and then refuses to
    // focus it again at the next opening; the application the user came from takes it back.
    if (returnFocus && wasShown && m_target && m_services.windows && m_services.windows->isAvailable())
        m_services.windows->activate(*m_target);
}

void ClipboardQuickPanel::surfaceLostFocus() {
    // Later, as its own step: the focus change may come from inside the panel's own event. A loss
    // that belongs to an opening closed since (its own hiding deactivates it) leaves a new one alone.
    const quint64 opening = m_openings;
    QTimer::singleShot(0, this, [this, opening] {
        if (opening == m_openings && !m_services.browser->preview() && isShown()) hide(true);
    });
}

void ClipboardQuickPanel::surfacePainted() {
    if (!m_opening.isValid()) return;
    qCInfo(lcClipboardQuickPanel, "opening %llu: first rows drawn %.1f ms after the shortcut", m_openings,
           m_opening.nsecsElapsed() / 1e6);
    m_opening.invalidate();
}

void ClipboardQuickPanel::choose(const ClipboardEntry& entry, bool plainText, bool copyOnly) {
    if (m_choice || (plainText && entry.isImage)) return;
    if (mustWait())
        return actWhenReady([this, entry, plainText, copyOnly] {
            for (const ClipboardEntry& shown : shownEntries())
                if (shown.id == entry.id) return choose(shown, plainText, copyOnly);
        });
    ClipboardManager* manager = m_services.manager;
    ClipboardBrowser* browser = m_services.browser;
    const std::optional<DesktopWindow> target = m_target;
    const bool shouldPaste = manager->pasteAfterSelection() && !copyOnly;
    const QUuid presentation = browser->presentationID();

    m_selectionID = QUuid::createUuid();
    const QUuid token = m_selectionID;
    auto cancelled = std::make_shared<bool>(false);
    m_choice = cancelled;
    browser->setSelecting(true);

    QPointer<ClipboardQuickPanel> self(this);
    auto finish = [self, token] {
        if (!self || self->m_selectionID != token) return;
        self->m_choice.reset();
        self->m_services.browser->setSelecting(false);
    };
    manager->copyForHistorySelection(entry, plainText, cancelled, [=](bool copied) {
        if (!self) return;
        if (!copied || *cancelled) return finish();
        // Closed and opened again meanwhile: the new opening is left alone.
        if (browser->presentationID() != presentation) return finish();
        const qint64 changeCount =
            self->m_services.paste.pasteboard ? self->m_services.paste.pasteboard->changeCount() : 0;
        self->hide(false, true);
        if (!shouldPaste || !manager->pasteAfterSelection()) return finish();
        if (!target) {
            if (self->m_services.showMessage)
                self->m_services.showMessage(
                    locDirect("Skopiowano. Nie ma aplikacji docelowej do wklejenia; użyj Ctrl+V.",
                              "Copied. No target application to paste into; use Ctrl+V."));
            return finish();
        }
        ClipboardPaste::paste(self->m_services.paste, *target, changeCount, cancelled,
                              [=](ClipboardPaste::Outcome outcome) {
                                  if (!self) return;
                                  if (!*cancelled && browser->presentationID() == presentation &&
                                      self->m_services.showMessage)
                                      self->m_services.showMessage(ClipboardPaste::message(outcome));
                                  finish();
                              });
    });
}

bool ClipboardQuickPanel::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    ClipboardBrowser& browser = *m_services.browser;
    if (browser.preview()) return false;

    bool more = false;
    QList<ClipboardEntry> list = browser.shown(m_services.manager->history(), &more);
    const int index = std::max(0, browser.currentIndex(list));
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool super = modifiers & Qt::MetaModifier;
    const bool plain = !shift && !control && !alt && !super;

    // A choice acts on the list that answers the query typed, with the copies made before the
    // opening: until then the key waits.
    auto waitForList = [this, key, modifiers] {
        if (!mustWait()) return false;
        actWhenReady([this, key, modifiers] { handleKey(key, modifiers); });
        return true;
    };

    // Ctrl+C copies the highlighted entry unless the search field has text selected.
    if (key == Qt::Key_C && control && !shift && !alt && !super) {
        if (m_surface && m_surface->searchHasSelectedText()) return false;
        if (waitForList()) return true;
        if (!list.isEmpty()) choose(list[index], false, true);
        return true;
    }

    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (control || super) return false;
        if (waitForList() || list.isEmpty()) return true;
        if (shift && list[index].isImage) return true;
        choose(list[index], shift, alt);
        return true;
    case Qt::Key_Space:
        if (browser.actionMode && plain) {
            if (!list.isEmpty()) browser.setPreview(list[index]);
            return true;
        }
        break;
    case Qt::Key_Escape:
        hide(true, true);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (list.isEmpty()) return true;
        if (!plain) return false;
        if (key == Qt::Key_Down && more && index + 1 == list.size()) {
            // Past the last row the list holds: it takes the next ones.
            browser.growWindow();
            list = shownEntries();
        }
        int next = 0;
        if (browser.selectedID()) next = std::clamp(index + (key == Qt::Key_Down ? 1 : -1), 0, int(list.size()) - 1);
        browser.pointerPosition = m_services.pointer ? m_services.pointer() : browser.pointerPosition;
        browser.actionMode = true;
        browser.moveHighlight(list[next].id);
        return true;
    }
    default:
        break;
    }
    if (!control && !alt && !super) browser.actionMode = false;
    return false;
}
