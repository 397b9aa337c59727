/*
 * Dims a screen by setting a scaled copy of its gamma ramp on the CRTC that drives it, and later
 * puts the first ramp back. The first scale() for a display reads and keeps the ramp, record()
 * writes it to a state file, and only then does setRamp() change the screen; restore() reverses
 * this and deletes the file last. start() takes a lock on the display's files and undoes what an
 * earlier run left behind. When m_lockFd is below 0 no state file is written or removed, but
 * dimming still works.
 */
#include "platform/linux/XcbGammaRamps.h"
#include "platform/LogCategories.h"

#include "platform/Paths.h"
#include "platform/linux/GammaRampFiles.h"
#include "platform/linux/XcbSupport.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {
// The CRTC driving the output, 0 when the id is no output or the output is off.
xcb_randr_crtc_t crtcOf(xcb_connection_t* connection, quint32 outputId) {
    xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, outputId, XCB_CURRENT_TIME), nullptr);
    const xcb_randr_crtc_t crtc = info ? info->crtc : 0;
    std::free(info);
    return crtc;
}

// Entries per colour channel, or 0 when the request fails.
int gammaSize(xcb_connection_t* connection, xcb_randr_crtc_t crtc) {
    xcb_randr_get_crtc_gamma_size_reply_t* reply = xcb_randr_get_crtc_gamma_size_reply(
        connection, xcb_randr_get_crtc_gamma_size(connection, crtc), nullptr);
    const int size = reply ? reply->size : 0;
    std::free(reply);
    return size;
}

// Waits for the server's verdict, so true means the ramp was accepted. One size is sent for all
// three channels, so lists of unequal length would make xcb read past the shorter ones.
bool setRamp(xcb_connection_t* connection, quint32 crtc, const QList<quint16>& red, const QList<quint16>& green,
             const QList<quint16>& blue) {
    if (red.isEmpty() || red.size() != green.size() || red.size() != blue.size()) return false;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_randr_set_crtc_gamma_checked(connection, crtc, static_cast<uint16_t>(red.size()),
                                                     red.constData(), green.constData(), blue.constData()));
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

struct Ramp {
    QList<quint16> red, green, blue;
    // Exact, entry by entry in all three channels; recoverLeftovers() relies on it to recognise a
    // ramp.
    bool operator==(const Ramp&) const = default;
};

Ramp readRamp(xcb_connection_t* connection, quint32 crtc) {
    // A CRTC this server does not have (a file of another server) is an answer, not an error to log.
    xcb_generic_error_t* error = nullptr;
    xcb_randr_get_crtc_gamma_reply_t* reply =
        xcb_randr_get_crtc_gamma_reply(connection, xcb_randr_get_crtc_gamma(connection, crtc), &error);
    std::free(error);
    Ramp ramp;
    if (reply) {
        // The channel pointers lead into the reply, so the entries are copied out before it is
        // freed. With no reply the ramp stays empty, which callers take as failure.
        const int size = reply->size;
        const uint16_t* red = xcb_randr_get_crtc_gamma_red(reply);
        const uint16_t* green = xcb_randr_get_crtc_gamma_green(reply);
        const uint16_t* blue = xcb_randr_get_crtc_gamma_blue(reply);
        ramp.red = QList<quint16>(red, red + size);
        ramp.green = QList<quint16>(green, green + size);
        ramp.blue = QList<quint16>(blue, blue + size);
    }
    std::free(reply);
    return ramp;
}

// NaN and infinities become 1.0, which leaves the ramp as it was; 1.7 becomes 1.0 and -0.2 becomes
// 0.0.
double clampedFactor(double factor) { return std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 1.0; }
}  // namespace

XcbGammaRamps::XcbGammaRamps(const QString& stateFolder)
    : m_folder(stateFolder.isEmpty() ? Paths::stateDir() : stateFolder),
      m_display(GammaRampFiles::currentDisplay()) {
    start();
}

XcbGammaRamps::~XcbGammaRamps() {
    // A copy of the keys, because restore() erases from m_saved. The lock is closed after the
    // loop, since removeFile() does nothing without it.
    const QList<quint32> ids = m_saved.keys();
    for (quint32 id : ids) restore(id);
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void XcbGammaRamps::abandonForTesting() {
    // Emptied so that the destructor finds nothing to restore.
    m_saved.clear();
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

void XcbGammaRamps::start() {
    // Without a connection m_started stays false, so the next scale() tries again. Once it is set,
    // a failed lock is not retried by this object.
    if (m_started || !XcbSupport::qtConnection()) return;
    m_started = true;
    if (lockFolder()) recoverLeftovers();
}

bool XcbGammaRamps::lockFolder() {
    if (!Paths::ensurePrivateDir(m_folder)) {
        warnOnce(QStringLiteral("cannot create the folder %1").arg(m_folder));
        return false;
    }
    const QByteArray path = QFile::encodeName(GammaRampFiles::lockPathFor(m_folder, m_display));
    // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited one would
    // hold the lock after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        warnOnce(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(path), qt_error_string(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // Another copy runs on this display (a second start on its way out): its files are in
        // use, not left over, and nothing is wrong.
        if (error != EWOULDBLOCK)
            warnOnce(QStringLiteral("cannot lock %1: %2").arg(QFile::decodeName(path), qt_error_string(error)));
        return false;
    }
    m_lockFd = fd;
    return true;
}

// Needs the lock and a live connection, both ensured by start().
void XcbGammaRamps::recoverLeftovers() {
    xcb_connection_t* connection = XcbSupport::qtConnection();
    for (const QString& path : GammaRampFiles::filesOf(m_folder, m_display)) {
        const std::optional<SavedGammaRamp> saved = GammaRampFiles::read(path);
        // Put back only what this display still shows as the killed run left it: a ramp changed
        // since (a night-light tool, another server under the same name) is someone else's.
        if (saved && saved->display == m_display &&
            QFileInfo(path).fileName() ==
                QFileInfo(GammaRampFiles::pathFor(m_folder, saved->display, saved->crtc)).fileName()) {
            const Ramp current = readRamp(connection, saved->crtc);
            const auto scaledBy = [&](double factor) {
                return Ramp{scaled(saved->red, factor), scaled(saved->green, factor), scaled(saved->blue, factor)};
            };
            // Two factors fit because the file is written before the screen changes. Going from
            // 0.5 to 0.3 records 0.3 with 0.5 as previous: a kill before setRamp() leaves the
            // screen at 0.5, one after it at 0.3.
            if (!current.red.isEmpty() && (current == scaledBy(saved->factor) || current == scaledBy(saved->previousFactor)))
                setRamp(connection, saved->crtc, saved->red, saved->green, saved->blue);
        }
        // Removed whether or not its ramp was put back, so each leftover is considered once.
        QFile::remove(path);
    }
}

void XcbGammaRamps::record(Saved& saved, double factor) {
    // fileFactor changes only after a successful write, so a failed one is tried again at the next
    // scale().
    if (m_lockFd < 0 || saved.fileFactor == factor) return;
    SavedGammaRamp file;
    file.display = m_display;
    file.crtc = saved.crtc;
    file.red = saved.red;
    file.green = saved.green;
    file.blue = saved.blue;
    file.factor = factor;
    // Still the factor on the screen, as scale() updates it only after setRamp() succeeds.
    file.previousFactor = saved.factor;
    QString error;
    if (GammaRampFiles::write(m_folder, file, &error))
        saved.fileFactor = factor;
    else
        warnOnce(error);
}

void XcbGammaRamps::removeFile(const Saved& saved) const {
    if (m_lockFd >= 0) QFile::remove(GammaRampFiles::pathFor(m_folder, m_display, saved.crtc));
}

void XcbGammaRamps::warnOnce(const QString& why) {
    if (m_warned) return;
    m_warned = true;
    qCWarning(lcPlatform) << "Dimmed screens will not be restored after a crash:" << why;
}

QList<quint16> XcbGammaRamps::scaled(const QList<quint16>& ramp, double factor) {
    // With the factor at most 1 the product fits 16 bits: 65535 at 0.5 is 32767.5, rounded to
    // 32768.
    const double f = clampedFactor(factor);
    QList<quint16> out;
    out.reserve(ramp.size());
    for (quint16 value : ramp) out << static_cast<quint16>(std::lround(value * f));
    return out;
}

bool XcbGammaRamps::canScale(quint32 displayId) const {
    // A kept ramp carries its own CRTC, so the output need not have one any more.
    if (m_saved.contains(displayId)) return true;
    xcb_connection_t* connection = XcbSupport::qtConnection();
    if (!connection) return false;
    const xcb_randr_crtc_t crtc = crtcOf(connection, displayId);
    return crtc != 0 && gammaSize(connection, crtc) > 0;
}

bool XcbGammaRamps::scale(quint32 displayId, double factor) {
    start();
    xcb_connection_t* connection = XcbSupport::qtConnection();
    if (!connection) return false;
    auto it = m_saved.find(displayId);
    if (it == m_saved.end()) {
        const xcb_randr_crtc_t crtc = crtcOf(connection, displayId);
        if (crtc == 0) return false;
        // Read only while nothing is kept, so factors don't multiply: 0.5 followed by 0.8 gives
        // 0.8 of the first ramp, not 0.4.
        Ramp original = readRamp(connection, crtc);
        if (original.red.isEmpty()) return false;
        Saved saved;
        saved.crtc = crtc;
        saved.red = std::move(original.red);
        saved.green = std::move(original.green);
        saved.blue = std::move(original.blue);
        it = m_saved.insert(displayId, saved);
    }
    Saved& saved = *it;
    const double f = clampedFactor(factor);
    // On disk before the screen goes dark, so a kill right after can still be undone.
    record(saved, f);
    if (setRamp(connection, saved.crtc, scaled(saved.red, f), scaled(saved.green, f), scaled(saved.blue, f))) {
        saved.factor = f;
        return true;
    }
    // Nothing was changed: forget the ramp so a later try reads it afresh.
    removeFile(saved);
    m_saved.erase(it);
    return false;
}

void XcbGammaRamps::restore(quint32 displayId) {
    const auto it = m_saved.constFind(displayId);
    if (it == m_saved.constEnd()) return;
    // Copied because erasing invalidates the iterator and the ramp is still needed below.
    const Saved saved = *it;
    m_saved.erase(it);
    // The CRTC may be gone with its output; then there is nothing left to put back.
    if (xcb_connection_t* connection = XcbSupport::qtConnection())
        setRamp(connection, saved.crtc, saved.red, saved.green, saved.blue);
    // Last, so a kill before this point leaves the file for the next run to recover from.
    removeFile(saved);
}
