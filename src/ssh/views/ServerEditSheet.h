#pragma once

#include "ssh/SSHServer.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class SSHConfigAppend;
class SSHManager;

// The add and edit sheet of one SSH server. It works on its own copy of the values and hands one
// finished record to the manager on Save; an added server can also go into ~/.ssh/config, which
// happens only when ssh accepts the new file. Bad values are refused with a message.
class ServerEditSheet : public QDialog {
    Q_OBJECT
public:
    ServerEditSheet(SSHManager* manager, std::optional<SSHServer> initialServer, QWidget* parent = nullptr);
    ~ServerEditSheet() override;

    // Cancel, Escape and the window's close: while an append is only being checked it is
    // withdrawn; once its write has begun the sheet stays open until the outcome comes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

public:

    static const QStringList& environments();
    // The sheet's port text as a number: trimmed, an optional sign and digits; 22 when empty or unparsable.
    static qint64 portFromText(const QString& text);

    bool isAdding() const { return !m_initial.has_value(); }
    // The record Save would hand to the manager.
    SSHServer record() const;
    void saveServer();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* hostField() const { return m_host; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* identityField() const { return m_identity; }
    QLineEdit* notesField() const { return m_notes; }
    QComboBox* environmentPicker() const { return m_environment; }
    QCheckBox* pinBox() const { return m_pin; }
    QCheckBox* appendBox() const { return m_append; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* errorLabel() const { return m_error; }

private:
    void updateSaveEnabled();
    void rebuildKeyButtons();
    void showError(const QString& text);

    QPointer<SSHManager> m_manager;
    std::optional<SSHServer> m_initial;
    QString m_environmentValue;
    bool m_saving = false;
    bool m_sized = false;
    std::shared_ptr<SSHConfigAppend> m_pendingAppend;  // while an append is under way

    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QComboBox* m_environment = nullptr;
    QLineEdit* m_identity = nullptr;
    QWidget* m_keyRow = nullptr;
    QHBoxLayout* m_keyButtons = nullptr;
    QLineEdit* m_notes = nullptr;
    QCheckBox* m_pin = nullptr;
    QCheckBox* m_append = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_fields = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_cancelTop = nullptr;
};
