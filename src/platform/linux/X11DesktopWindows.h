#pragma once

#include "platform/DesktopWindows.h"

#include <QHash>

struct xcb_connection_t;

// The active window and the owners of selections through EWMH and ICCCM properties. The
// application's identity comes from its window class, matched to a desktop entry where one has
// that name.
class X11DesktopWindows : public DesktopWindows {
public:
    X11DesktopWindows();
    ~X11DesktopWindows() override;

    std::optional<DesktopWindow> activeWindow() const override;
    std::optional<DesktopWindow> windowOf(quint32 window) const override;
    void activate(const DesktopWindow& window) override;
    qint64 ownPid() const override;
    bool isAvailable() const override { return m_connection != nullptr; }

private:
    std::optional<DesktopWindow> describe(quint32 window) const;
    QByteArray property(quint32 window, quint32 atom, quint32 type) const;
    // desktop-file id and name for a window class
    struct Identity {
        QString appId, name;
        bool terminal = false;
    };
    Identity identity(const QString& instance, const QString& windowClass) const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_activeAtom = 0, m_pidAtom = 0, m_nameAtom = 0, m_utf8Atom = 0, m_leaderAtom = 0, m_clientListAtom = 0;
    mutable QHash<QString, Identity> m_identities;
};
