#pragma once

#include <QWidget>

class LaunchAtLogin;
class QCheckBox;
class QLabel;
class QPushButton;

// The settings row that shows and switches launch at login: a switch with its title and detail,
// the approval hint while the item waits for approval, and the last error.
class LaunchAtLoginRow : public QWidget {
    Q_OBJECT
public:
    // launch: the shared LaunchAtLogin when none is given.
    explicit LaunchAtLoginRow(QWidget* parent = nullptr, LaunchAtLogin* launch = nullptr);

    QCheckBox* toggle() const { return m_toggle; }
    QWidget* approvalRow() const { return m_approvalRow; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* approvalHint() const { return m_approvalHint; }
    QPushButton* openLoginItemsButton() const { return m_openLoginItems; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void retranslate();

    LaunchAtLogin* m_launch;
    QCheckBox* m_toggle;
    QLabel* m_title;
    QLabel* m_detail;
    QWidget* m_approvalRow;
    QLabel* m_approvalHint;
    QPushButton* m_openLoginItems;
    QLabel* m_error;
    QWidget* m_errorRow;
};
