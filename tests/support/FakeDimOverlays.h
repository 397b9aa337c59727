#pragma once

#include "system/dimming/DimOverlays.h"

#include <QHash>

// The overlays the dimmer asked for: which exist, which show, at what level and where.
class FakeDimOverlays : public DimOverlays {
public:
    struct Overlay {
        QRect frame;
        bool shown = false;
        double level = 0;
        int raised = 0;
    };
    // Kept by the test: the dimmer owns the fake.
    explicit FakeDimOverlays(QHash<quint32, Overlay>* overlays) : m_overlays(overlays) {}

    void create(quint32 id, const QRect& frame) override { m_overlays->insert(id, Overlay{frame}); }
    void show(quint32 id, double level) override {
        Overlay& overlay = (*m_overlays)[id];
        overlay.shown = true;
        overlay.level = level;
        ++overlay.raised;
    }
    void hide(quint32 id) override { (*m_overlays)[id].shown = false; }
    void raise(quint32 id) override { ++(*m_overlays)[id].raised; }
    // Overlay windows are numbered 1000 + display id.
    bool owns(quint64 window) const override { return window >= 1000 && m_overlays->contains(window - 1000); }
    void setFrame(quint32 id, const QRect& frame) override { (*m_overlays)[id].frame = frame; }
    void destroy(quint32 id) override { m_overlays->remove(id); }

private:
    QHash<quint32, Overlay>* m_overlays;
};
