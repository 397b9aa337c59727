#pragma once

#include <QWidget>
#include <functional>

class WindowSwitcherManager;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QVBoxLayout;
class SwitcherLayoutPreview;

// The window switcher's settings page. Keeps no state: every control reads the switcher and
// writes through its setters (which store the value), and the page follows the switcher's
// changes in place.
class WindowSwitcherPreferences : public QWidget {
    Q_OBJECT
public:
    WindowSwitcherPreferences(WindowSwitcherManager& manager, std::function<void()> onOpenShortcuts,
                              std::function<void()> onOpenGlassSettings, QWidget* parent = nullptr);

    // Linux stand-ins for the sample applications' desktop ids; a brand keeps its name in both languages.
    struct Sample {
        const char* pl;
        const char* en;
        const char* desktopId;
    };
    static constexpr Sample kSamples[] = {{"Pliki", "Files", "org.gnome.Nautilus"},
                                          {"Firefox", "Firefox", "firefox-esr"},
                                          {"Code", "Code", "code"}};

    QCheckBox* enableToggle() const { return m_enabled; }
    QCheckBox* typeToSearchToggle() const { return m_typeToSearch; }
    QCheckBox* minimizedToggle() const { return m_minimized; }
    QButtonGroup* layoutPicker() const { return m_layout; }
    QButtonGroup* iconStylePicker() const { return m_iconStyle; }
    QLabel* shortcutValue() const { return m_shortcutValue; }
    // The lines of the status block, in order.
    QStringList statusLines() const;
    QAbstractButton* previewButton() const { return m_preview; }
    QAbstractButton* refreshButton() const { return m_refresh; }
    QAbstractButton* checkAccessButton() const { return m_checkAccess; }
    QAbstractButton* editShortcutsButton() const { return m_editShortcuts; }
    QAbstractButton* glassButton() const { return m_glass; }
    QWidget* disclosureContent() const { return m_disclosure; }
    QLabel* iconDescription() const { return m_iconDescription; }
    SwitcherLayoutPreview* layoutPreview() const { return m_preview_; }
    QWidget* samples() const { return m_samples; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshStatus();
    void refreshSamples();

    WindowSwitcherManager& m_manager;
    std::function<void()> m_onOpenShortcuts;
    std::function<void()> m_onOpenGlassSettings;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_typeToSearch = nullptr;
    QCheckBox* m_minimized = nullptr;
    QButtonGroup* m_layout = nullptr;
    QButtonGroup* m_iconStyle = nullptr;
    QLabel* m_shortcutValue = nullptr;
    QWidget* m_status = nullptr;
    QVBoxLayout* m_statusLayout = nullptr;
    QLabel* m_grantHint = nullptr;
    QLabel* m_accessHint = nullptr;
    QAbstractButton* m_preview = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QAbstractButton* m_checkAccess = nullptr;
    QAbstractButton* m_editShortcuts = nullptr;
    QAbstractButton* m_glass = nullptr;
    QWidget* m_disclosure = nullptr;
    QLabel* m_iconDescription = nullptr;
    SwitcherLayoutPreview* m_preview_ = nullptr;
    QWidget* m_samples = nullptr;
    QStringList m_statusTexts;
};

// The miniature of a switcher layout: three tiles in a row or a column, the middle one selected.
class SwitcherLayoutPreview : public QWidget {
    Q_OBJECT
public:
    explicit SwitcherLayoutPreview(bool vertical, QWidget* parent = nullptr);
    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    // The three tiles' rectangles in the 62 × 42 frame.
    static QList<QRectF> tiles(bool vertical);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_vertical;
};
