#pragma once

#include "windows/layouts/ZoneForm.h"

#include <QDialog>
#include <functional>

class HotKeyManager;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ShortcutRecorder;
class ZoneDiagram;

// The sheet in which one zone is created or changed. It stores nothing: Save hands the finished
// zone to onSave (only a valid one), Cancel and Escape call onCancel; the owner closes the sheet.
class ZoneEditor : public QDialog {
    Q_OBJECT
public:
    // hotKeys: the manager the shortcut recorder pauses while it records (the shared one when none).
    ZoneEditor(const WindowZone& zone, std::function<void(const WindowZone&)> onSave,
               std::function<void()> onCancel, HotKeyManager* hotKeys = nullptr, QWidget* parent = nullptr);

    const ZoneForm& form() const { return m_form; }
    std::optional<WindowZone> updated() const { return m_form.updated(); }

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* xField() const { return m_x; }
    QLineEdit* yField() const { return m_y; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QComboBox* triggerPicker() const { return m_trigger; }
    QCheckBox* shortcutToggle() const { return m_hasShortcut; }
    ShortcutRecorder* recorder() const { return m_recorder; }
    ZoneDiagram* preview() const { return m_preview; }
    QLabel* invalidNote() const { return m_invalid; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

private:
    QLineEdit* fractionField(const QString& label, QString ZoneForm::*text, QWidget* holder);
    void refresh();
    void save();

    ZoneForm m_form;
    std::function<void(const WindowZone&)> m_onSave;
    std::function<void()> m_onCancel;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_x = nullptr;
    QLineEdit* m_y = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QComboBox* m_screen = nullptr;
    QComboBox* m_trigger = nullptr;
    QCheckBox* m_hasShortcut = nullptr;
    ShortcutRecorder* m_recorder = nullptr;
    ZoneDiagram* m_preview = nullptr;
    QLabel* m_invalid = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
