#pragma once

#include "platform/Pasteboard.h"

#include <QPointer>

// A clipboard in memory. copyFrom() plays a copy made by another program; reads answer at once
// unless holdReads is set, then finishReads() answers them with the content of that moment. With
// `notifies` set, each copy is reported through changed() as it is made.
class FakePasteboard : public Pasteboard {
public:
    qint64 count = 100;
    PasteboardFormats formats;
    bool ours = false;
    bool written = false;  // the content is a write() of the program's
    quint32 owner = 0;
    bool refuseWrites = false;
    bool holdReads = false;
    bool incompleteReads = false;
    bool notifies = false;
    qsizetype maxTypeBytes = -1;  // when set, a longer type is named oversized, as the X reader does
    int writes = 0;
    int clears = 0;
    std::optional<PasteboardFormats> primary;  // what copyToPrimarySelection put there
    // Runs inside a write the clipboard took, after it: another program's copy in that moment.
    std::function<void()> afterWrite;
    QList<QStringList> readRequests;
    qsizetype bytesRead = 0;  // bytes the reads took from the owner, as data or up to a cap

    void copyFrom(PasteboardFormats content, quint32 ownerWindow = 0) {
        formats = std::move(content);
        ours = false;
        written = false;
        owner = ownerWindow;
        ++count;
        if (notifies) emit changed();
    }
    // A copy made in one of this program's own windows (a text field of its own).
    void copyInOwnWindow(PasteboardFormats content) {
        formats = std::move(content);
        ours = true;
        written = false;
        owner = 0;
        ++count;
        if (notifies) emit changed();
    }
    QByteArray value(const QString& type) const {
        for (const auto& [t, bytes] : formats)
            if (t == type) return bytes;
        return {};
    }
    QStringList types() const {
        QStringList out;
        for (const auto& f : formats) out << f.first;
        return out;
    }

    qint64 changeCount() const override { return count; }
    bool notifiesChanges() const override { return notifies; }

    using Pasteboard::read;
    void read(const PasteboardRead& request, QObject* context,
              std::function<void(const PasteboardContent&)> done) override {
        const PasteboardCaps& caps = request.caps;
        readRequests << request.wanted;
        // What the read sees is the content of the moment it was asked for.
        PasteboardContent c;
        c.changeCount = count;
        c.ownedByUs = ours;
        c.written = ours && written;
        c.ownerWindow = owner;
        c.complete = !incompleteReads;
        for (const auto& [type, bytes] : formats) c.types << type;
        for (const auto& [type, bytes] : formats) {
            if (!request.takes(type, c.types)) continue;
            const qsizetype cap = std::min(maxTypeBytes >= 0 ? maxTypeBytes : bytes.size(), caps.value(type, bytes.size()));
            bytesRead += std::min(cap, bytes.size());
            if (bytes.size() > cap) c.oversized << type;
            else c.data.insert(type, bytes);
        }
        if (request.prepare) request.prepare(c);
        m_pending.append({c, QPointer<QObject>(context), std::move(done)});
        if (!holdReads) finishReads();
    }
    void finishReads() {
        const auto pending = std::exchange(m_pending, {});
        for (const auto& p : pending)
            if (p.context) p.done(p.content);
    }
    // A refused write leaves the clipboard as it was, its count too.
    bool write(const PasteboardFormats& content) override {
        ++writes;
        if (refuseWrites) return false;
        ++count;
        ours = true;
        written = true;
        owner = 0;
        formats = content;
        if (afterWrite) std::exchange(afterWrite, nullptr)();
        return true;
    }
    bool copyToPrimarySelection() override {
        if (!ours || refuseWrites) return false;
        primary = formats;
        return true;
    }
    void clear() override {
        ++clears;
        if (formats.isEmpty()) return;
        formats.clear();
        ours = false;
        written = false;
        ++count;
    }

private:
    struct Pending {
        PasteboardContent content;
        QPointer<QObject> context;
        std::function<void(const PasteboardContent&)> done;
    };
    QList<Pending> m_pending;
};
