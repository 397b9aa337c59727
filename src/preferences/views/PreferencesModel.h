#pragma once

#include "core/VaneSettings.h"
#include "preferences/PreferencesTab.h"

#include <QObject>

class QWidget;

// What the preferences window reads and asks: the selected tab (kept by the program, so a request
// from elsewhere can move it), the settings its pages change, the page of each tab, and the
// development panel preview. Main thread; changed() after every change of the selected tab or
// the settings.
class PreferencesModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PreferencesTab selectedPreferencesTab() const = 0;
    virtual void setSelectedPreferencesTab(PreferencesTab tab) = 0;
    virtual const VaneSettings& settings() const = 0;
    // Stores a changed settings record at once and applies it; there is no Apply step.
    virtual void storeSettings(const VaneSettings& settings) = 0;
    // A new page for the tab, owned by the caller; null where the tab has no page yet.
    virtual QWidget* makePage(PreferencesTab tab) = 0;
    // Opens the panel's content in the development window.
    virtual void showDevelopmentPanel() = 0;

    // What the shell's own pages ask of the program besides the settings.
    virtual void showOnboardingWindow() {}
    // Shows the stored icon choice on the program's windows and tray item.
    virtual void applyAppIcon() {}
    virtual bool isSystemDarkMode() const { return false; }
    // The development preview's clipboard test switch: records without saving.
    virtual bool previewClipboardEnabled() const { return false; }
    virtual void setPreviewClipboardEnabled(bool) {}

signals:
    void changed();
    void isPolishChanged(bool isPolish);
};
