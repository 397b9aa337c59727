#pragma once

#include "platform/DesktopWindows.h"

#include <QList>
#include <functional>
#include <memory>

struct xcb_connection_t;
class ApplicationDirectory;
struct ApplicationHints;
class XcbWindowIdentity;

// The active window and the owners of selections through EWMH and ICCCM properties. The
// application is the one the application directory finds for the window, as for every other
// window the program looks at. A selection owner is mostly a toolkit's hidden window that the
// window manager never sees: it is traced to a managed window of its program through its own
// hints, its X client and the process the X server tells (X-Resource), or, when that process has
// gone, the one that holds its connection now (XConnectionHolders).
class X11DesktopWindows : public DesktopWindows {
public:
    // applications: none leaves each window known by its WM_CLASS alone.
    explicit X11DesktopWindows(const ApplicationDirectory* applications = nullptr);
    ~X11DesktopWindows() override;

    std::optional<DesktopWindow> activeWindow() const override;
    std::optional<DesktopWindow> windowOf(quint32 window) const override;
    void activate(const DesktopWindow& window) override;
    bool holdsKeyboard(quint32 window) const override;
    void completeActivation(quint32 window) override;
    qint64 ownPid() const override;
    bool isAvailable() const override { return m_connection != nullptr; }

    // Fills the window's application (id, name, terminal) from what the window gives away.
    static void identify(DesktopWindow& window, const ApplicationHints& hints,
                         const ApplicationDirectory* applications);

private:
    // A managed top-level window and what ties it to a program.
    struct Managed {
        quint32 window = 0;
        quint32 pid = 0;  // its process, as the window server takes it (none of another host)
        quint32 client = 0;
    };
    QList<Managed> managedWindows() const;
    // The managed window that matches, the active one first; described.
    std::optional<DesktopWindow> pick(const QList<Managed>& managed, const std::optional<DesktopWindow>& active,
                                      const std::function<bool(const Managed&)>& matches) const;
    std::optional<DesktopWindow> describe(quint32 window) const;
    // The owner `window` as the copy of process `pid`: its desktop entry, else the managed window
    // of the nearest parent that has one.
    std::optional<DesktopWindow> ranBy(quint32 pid, quint32 window, const QList<Managed>& managed,
                                       const std::optional<DesktopWindow>& active) const;
    QByteArray property(quint32 window, quint32 atom, quint32 type) const;
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    const ApplicationDirectory* m_applications;
    std::unique_ptr<XcbWindowIdentity> m_identities;
    quint32 m_activeAtom = 0, m_nameAtom = 0, m_utf8Atom = 0, m_leaderAtom = 0, m_clientListAtom = 0;
    quint32 m_gtkIdAtom = 0, m_kdeIdAtom = 0;
    quint32 m_compoundTextAtom = 0;
};
