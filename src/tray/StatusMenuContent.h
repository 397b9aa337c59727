#pragma once

#include "tray/MiniMenuRules.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class StatusPanelModel;
#include "tray/MenuPresentation.h"
class ProjectActions;
class QGraphicsOpacityEffect;
class QVBoxLayout;

// The root of the drop-down panel for one opening: the mini menu or the localhost page, laid out
// compactly when the full mini menu does not fit, reporting its measured size so the panel can
// fit it, and fading in and out with the presentation.
class StatusMenuContent : public QWidget {
    Q_OBJECT
public:
    StatusMenuContent(StatusPanelModel* state, int availableHeight, std::function<void(QSize)> onSize,
                      MenuPresentation* presentation, std::function<void()> onReduceMotion, ProjectActions* actions,
                      QWidget* parent = nullptr);

    bool useCompactLayout() const { return m_compact; }
    QWidget* page() const { return m_page; }
    // The mini menu's height inputs from the hub and its features.
    static MiniMenuRules::HeightInputs heightInputs(const StatusPanelModel& state);
    // The desktop asked for reduced motion (or no longer does).
    void reduceMotionChanged(bool reduceMotion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPage();
    void applyPresentation();
    void reportSize();

    StatusPanelModel* m_state;
    std::function<void(QSize)> m_onSize;
    QPointer<MenuPresentation> m_presentation;
    std::function<void()> m_onReduceMotion;
    ProjectActions* m_actions;
    bool m_compact;
    bool m_showingLocalhost = false;
    bool m_sizeReportQueued = false;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QWidget* m_page = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
};
