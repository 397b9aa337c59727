#include "platform/linux/XcbGammaRamps.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The CRTC driving the output, 0 when the id is no output or the output is off.
xcb_randr_crtc_t crtcOf(xcb_connection_t* connection, quint32 outputId) {
    xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, outputId, XCB_CURRENT_TIME), nullptr);
    const xcb_randr_crtc_t crtc = info ? info->crtc : 0;
    std::free(info);
    return crtc;
}

int gammaSize(xcb_connection_t* connection, xcb_randr_crtc_t crtc) {
    xcb_randr_get_crtc_gamma_size_reply_t* reply = xcb_randr_get_crtc_gamma_size_reply(
        connection, xcb_randr_get_crtc_gamma_size(connection, crtc), nullptr);
    const int size = reply ? reply->size : 0;
    std::free(reply);
    return size;
}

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
}  // namespace

XcbGammaRamps::~XcbGammaRamps() {
    const QList<quint32> ids = m_saved.keys();
    for (quint32 id : ids) restore(id);
}

QList<quint16> XcbGammaRamps::scaled(const QList<quint16>& ramp, double factor) {
    const double f = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 1.0;
    QList<quint16> out;
    out.reserve(ramp.size());
    for (quint16 value : ramp) out << static_cast<quint16>(std::lround(value * f));
    return out;
}

bool XcbGammaRamps::canScale(quint32 displayId) const {
    if (m_saved.contains(displayId)) return true;
    xcb_connection_t* connection = x11Connection();
    if (!connection) return false;
    const xcb_randr_crtc_t crtc = crtcOf(connection, displayId);
    return crtc != 0 && gammaSize(connection, crtc) > 0;
}

bool XcbGammaRamps::scale(quint32 displayId, double factor) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return false;
    auto it = m_saved.find(displayId);
    if (it == m_saved.end()) {
        const xcb_randr_crtc_t crtc = crtcOf(connection, displayId);
        if (crtc == 0) return false;
        xcb_randr_get_crtc_gamma_reply_t* reply =
            xcb_randr_get_crtc_gamma_reply(connection, xcb_randr_get_crtc_gamma(connection, crtc), nullptr);
        if (!reply || reply->size == 0) {
            std::free(reply);
            return false;
        }
        const int size = reply->size;
        Saved saved;
        saved.crtc = crtc;
        const uint16_t* red = xcb_randr_get_crtc_gamma_red(reply);
        const uint16_t* green = xcb_randr_get_crtc_gamma_green(reply);
        const uint16_t* blue = xcb_randr_get_crtc_gamma_blue(reply);
        saved.red = QList<quint16>(red, red + size);
        saved.green = QList<quint16>(green, green + size);
        saved.blue = QList<quint16>(blue, blue + size);
        std::free(reply);
        it = m_saved.insert(displayId, saved);
    }
    const Saved& saved = *it;
    if (setRamp(connection, saved.crtc, scaled(saved.red, factor), scaled(saved.green, factor),
                scaled(saved.blue, factor)))
        return true;
    // Nothing was changed: forget the ramp so a later try reads it afresh.
    m_saved.erase(it);
    return false;
}

void XcbGammaRamps::restore(quint32 displayId) {
    const auto it = m_saved.constFind(displayId);
    if (it == m_saved.constEnd()) return;
    const Saved saved = *it;
    m_saved.erase(it);
    // The CRTC may be gone with its output; then there is nothing left to put back.
    if (xcb_connection_t* connection = x11Connection())
        setRamp(connection, saved.crtc, saved.red, saved.green, saved.blue);
}
