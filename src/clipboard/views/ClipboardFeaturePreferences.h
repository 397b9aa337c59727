#pragma once

#include "clipboard/ClipboardManager.h"

#include <QWidget>
#include <functional>

class ApplicationDirectory;
class QVBoxLayout;
class ShortcutRecorder;

// The clipboard history settings: the quick panel's shortcut, paste after choosing, how the panel
// is used, whether pasting can work in this session, the ignored applications (whose copies are
// never recorded) and where the history is kept. Every control writes straight into the manager,
// which stores and applies it. Made anew whenever the manager or the language change, the focus
// kept on the control it was on.
class ClipboardFeaturePreferences : public QWidget {
    Q_OBJECT
public:
    // Lets the user pick an application; calls back with its desktop-file id, or not at all.
    using ApplicationChooser = std::function<void(QWidget* parent, std::function<void(const QString& id)> chosen)>;

    ClipboardFeaturePreferences(ClipboardManager& manager, std::function<bool()> pasteAvailable,
                                ApplicationChooser chooseApplication = {}, QWidget* parent = nullptr);

    ShortcutRecorder* recorder() const { return m_recorder; }
    // Adds the application the chooser yields to the ignored list (once).
    void chooseApp();

    // The chooser of the applications a menu shows, as `applications` lists them (names and ids,
    // filtered by typing); an empty list without it. Without a chooser of its own, the page's is
    // this one on the platform's list.
    static void chooseInstalledApplication(const ApplicationDirectory* applications, QWidget* parent,
                                           std::function<void(const QString& id)> chosen);

signals:
    // The section was made anew: its controls are new widgets, at the end of the window's Tab order.
    void rebuilt();

private:
    void rebuild();

    ClipboardManager& m_manager;
    std::function<bool()> m_pasteAvailable;
    ApplicationChooser m_choose;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    ShortcutRecorder* m_recorder = nullptr;
};
