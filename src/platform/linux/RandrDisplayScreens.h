#pragma once

#include "platform/DisplayScreens.h"

#include <QHash>

class QScreen;

// The screens Qt knows (it follows RandR's notifications), with the RandR output id of each as
// its display id. A screen that no output carries the name of (a RandR monitor made by hand, a
// virtual display) gets an id derived from its name, so a stored selection still finds it. The
// built-in panel is told by its connector (eDP, LVDS or DSI) or by the output's ConnectorType
// property, where the driver sets it, reading "Panel".
class RandrDisplayScreens : public DisplayScreens {
    Q_OBJECT
public:
    explicit RandrDisplayScreens(QObject* parent = nullptr);
    ~RandrDisplayScreens() override;

    QList<ScreenOutput> screens() const override;
    // A compositing manager owns the _NET_WM_CM_S<screen> selection; its owner is followed
    // (XFixes, on a connection of its own read on the main thread) to announce changes.
    bool overlaysBlend() const override;

    static bool isBuiltInConnector(const QString& connector);
    // The connector name and the ConnectorType property's value (empty when the output has none).
    static bool isBuiltIn(const QString& connector, const QString& connectorType);
    // Never 0; stable across runs for the same name.
    static quint32 idForName(const QString& name);

private:
    void watch(QScreen* screen);
    void reloadOutputs();
    void watchCompositor();
    void readCompositorEvents();

    struct CompositorWatch;
    CompositorWatch* m_compositor = nullptr;

    QHash<QString, quint32> m_outputIds;         // RandR output name → output id
    QHash<QString, QString> m_connectorTypes;     // RandR output name → its ConnectorType
};
