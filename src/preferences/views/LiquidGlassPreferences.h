#pragma once

#include "core/LiquidGlassSettings.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class VaneGlassSurface;
class WindowSwitcherManager;

// The settings page of the glass look: the master switch, all components or one switch each,
// the switcher's selection animation, and a preview card drawn the way the switcher will be,
// whose button opens the switcher itself. Every control writes straight into the settings,
// which store each change; the page keeps no state of its own and redraws from the settings,
// the language and the desktop's accessibility wishes.
class LiquidGlassPreferences : public QWidget {
    Q_OBJECT
public:
    LiquidGlassPreferences(LiquidGlassSettings& settings, WindowSwitcherManager* switcher, QWidget* parent = nullptr);

    QCheckBox* enabledSwitch() const { return m_enabled; }
    QWidget* configurationPicker() const { return m_picker; }
    QAbstractButton* allComponentsSegment() const { return m_allSegment; }
    QAbstractButton* advancedSegment() const { return m_advancedSegment; }
    QWidget* componentCard() const { return m_componentCard; }
    QCheckBox* componentSwitch(GlassComponent component) const { return m_componentSwitches.value(component); }
    QCheckBox* animationSwitch() const { return m_animate; }
    VaneGlassSurface* previewCard() const { return m_previewCard; }
    QLabel* previewTitle() const { return m_previewTitle; }
    QPushButton* previewButton() const { return m_previewButton; }
    QWidget* reduceTransparencyNotice() const { return m_notice; }
    QLabel* noteLabel() const { return m_note; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildMainCard();
    QWidget* buildComponentCard();
    QWidget* buildAnimationCard();
    QWidget* buildPreviewCard();
    QWidget* buildNotice();
    void refresh();
    void applyTones();
    void change(const std::function<void(LiquidGlassConfiguration&)>& edit);
    void openPreview();

    QPointer<LiquidGlassSettings> m_settings;
    QPointer<WindowSwitcherManager> m_switcher;

    QCheckBox* m_enabled = nullptr;
    QLabel* m_enabledTitle = nullptr;
    QLabel* m_enabledDetail = nullptr;
    QWidget* m_picker = nullptr;
    QLabel* m_pickerTitle = nullptr;
    QAbstractButton* m_allSegment = nullptr;
    QAbstractButton* m_advancedSegment = nullptr;
    QWidget* m_componentCard = nullptr;
    QMap<GlassComponent, QCheckBox*> m_componentSwitches;
    QMap<GlassComponent, QLabel*> m_componentTitles;
    QCheckBox* m_animate = nullptr;
    QLabel* m_animateTitle = nullptr;
    QLabel* m_animateDetail = nullptr;
    VaneGlassSurface* m_previewCard = nullptr;
    QLabel* m_previewTitle = nullptr;
    QLabel* m_previewDetail = nullptr;
    QPushButton* m_previewButton = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_note = nullptr;
};
