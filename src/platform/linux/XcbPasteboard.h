#pragma once

#include "platform/Pasteboard.h"

#include <memory>

class QSocketNotifier;
class SelectionReader;
struct xcb_connection_t;

// The CLIPBOARD selection. Writes go through Qt's clipboard (which serves other clients), stamped
// with a time read from the server, and count as done only when the server announces one of Qt's
// windows as the owner while the write runs; a connection of
// its own watches owner changes through XFixes on the main thread and counts them in the server's
// order, the program's own writes among them, swallowing the echoes of its clears.
// Another client's selection is read on a thread of its own over a further connection
// (`SelectionReader`), whose windows live as long as an owner may still answer them.
class XcbPasteboard : public Pasteboard {
    Q_OBJECT
public:
    explicit XcbPasteboard(QObject* parent = nullptr);
    ~XcbPasteboard() override;

    qint64 changeCount() const override { return m_count; }
    bool notifiesChanges() const override { return m_connection != nullptr; }
    using Pasteboard::read;
    void read(const PasteboardRead& request, QObject* context,
              std::function<void(const PasteboardContent&)> done) override;
    bool write(const PasteboardFormats& formats) override;
    bool writeUnlessChanged(const PasteboardFormats& formats, qint64 changeCount) override;
    // A plain text of up to 64 KiB, served at the copy's own time; anything else is refused.
    bool writeOverCopy(const PasteboardFormats& formats, qint64 changeCount) override;
    void clear() override;
    bool copyToPrimarySelection() override;

    bool isAvailable() const { return m_connection != nullptr; }
    // Handles every owner change the server reported before this call (one round trip).
    void sync() override;
    // How long an owner may take to answer a request for a text (an image gets longer), and to
    // send each next piece of a transfer in pieces.
    static constexpr int kReadLimitMs = 3000;
    // What one read takes from an owner at most: types offered, and bytes of one type (also when
    // sent in pieces). More targets mark the read incomplete (`complete` false); a type with more
    // bytes is named in `oversized` and not read further.
    static constexpr int kMaxTargets = 1024;
    static constexpr qsizetype kMaxTypeBytes = 64 * 1024 * 1024;

protected:
    // The server's time now, which a write is stamped with (0: none known); handles every owner
    // change announced before it.
    virtual quint32 serverTime();

private:
    // Gives Qt the content and makes it the owner at `time` (0: Qt's own); true when the server
    // took it, whoever took the selection after it. Never asks twice.
    bool takeSelection(const PasteboardFormats& formats, quint32 time);
    // Makes the watching window the owner at exactly `time` and serves the text from it itself
    // (Qt stamps with its own clock, which never goes back); true when the server took it.
    bool serveText(const PasteboardFormats& formats, quint32 time);
    // Runs `request`, which asks the server to make a window of this program the owner, and
    // waits for the server's answer; true when it announced the write.
    bool runWrite(const PasteboardFormats& formats, const std::function<void()>& request);
    void answerRequest(const void* request);
    void readEvents();
    quint32 currentOwner() const;
    // Whether `window` was created by one of this program's X connections (by Qt's alone).
    bool isOwnWindow(quint32 window) const;
    bool isQtWindow(quint32 window) const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_clipboardAtom = 0;
    quint32 m_window = 0;  // watches the owner; its property changes tell the time
    quint32 m_timeAtom = 0;
    quint32 m_serverTime = 0;  // of the last such change seen
    quint8 m_xfixesEvent = 0;
    QSocketNotifier* m_notifier = nullptr;
    qint64 m_count = 0;
    bool m_writing = false;                       // a write's requests are under way
    PasteboardFormats m_writeFormats;             // its content
    bool m_writeTaken = false;                    // the server announced it
    QList<QPair<quint32, quint32>> m_ownClients;  // resource id base and mask of our connections,
                                                  // Qt's first when it has one
    bool m_qtClient = false;                      // Qt's connection is known
    struct OwnerChange {
        qint64 count = 0;
        quint32 owner = 0;
        quint32 time = 0;  // the selection's time the server gave it
    };
    QList<OwnerChange> m_owners;    // the recent counts, their owners and times
    int m_expectedClearEchoes = 0;  // owner-to-none changes made here
    PasteboardFormats m_own;        // the content of the last write
    qint64 m_ownCount = -1;         // the count that content belongs to
    PasteboardFormats m_served;     // what the watching window serves while it owns the clipboard
    quint32 m_servedTime = 0;
    quint32 m_targetsAtom = 0, m_timestampAtom = 0, m_utf8Atom = 0, m_textUtf8Atom = 0;
    std::unique_ptr<SelectionReader> m_reader;
};
