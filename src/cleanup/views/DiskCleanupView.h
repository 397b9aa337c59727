#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

class DiskCleanupManager;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The page of the preferences window's disk cleanup tab: the removed-application reminder, the
// application under review, the user's locations, scans, the found items with sizes and check
// boxes, and the move to the Trash after a confirmation. It holds no cleanup logic: every action
// calls the manager and every list is the manager's. Opening the page starts nothing.
class DiskCleanupView : public QWidget {
    Q_OBJECT
public:
    // `reveal` shows an item in the file manager.
    explicit DiskCleanupView(DiskCleanupManager& manager, std::function<void(const QString& path)> reveal = {},
                             QWidget* parent = nullptr);

    QCheckBox* reminderSwitch() const { return m_reminder; }
    QLabel* monitorStatus() const { return m_status; }
    QWidget* contextRow() const { return m_context; }
    QLabel* contextLabel() const { return m_contextLabel; }
    QPushButton* clearContextButton() const { return m_clearContext; }
    QPushButton* addLocationButton() const { return m_addLocation; }
    QWidget* locationsCard() const { return m_locations; }
    QPushButton* scanButton() const { return m_scan; }
    QPushButton* cancelScanButton() const { return m_cancelScan; }
    QPushButton* moveButton() const { return m_move; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* messageLabel() const { return m_message; }
    QWidget* permissionHint() const { return m_hint; }
    QWidget* candidatesCard() const { return m_candidates; }
    // The candidate rows' check boxes, in the manager's order.
    QList<QCheckBox*> candidateBoxes() const;

    // The add-location sheet and the move confirmation; none while closed.
    QDialog* addLocationSheet() const { return m_sheet; }
    QLineEdit* sheetNameField() const { return m_sheetName; }
    QLineEdit* sheetPathField() const { return m_sheetPath; }
    QPushButton* sheetAddButton() const { return m_sheetAdd; }
    QPushButton* sheetCancelButton() const { return m_sheetCancel; }
    QMessageBox* moveConfirmation() const { return m_confirm; }
    QPushButton* confirmMoveButton() const { return m_confirmMove; }

    // Whether the sheet's Add button accepts the name and the path.
    static bool acceptsLocation(const QString& name, const QString& path, const QString& home);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildReminderCard();
    QWidget* buildContextRow();
    QWidget* buildLocationsHeader();
    QWidget* buildActionRow();
    QWidget* buildHint();
    void refresh();
    void applyTexts();
    void rebuildLocations();
    void rebuildCandidates();
    void openAddLocationSheet();
    void openMoveConfirmation();

    QPointer<DiskCleanupManager> m_manager;
    std::function<void(const QString&)> m_reveal;
    // What the sheet's fields held when it was cancelled.
    QString m_name;
    QString m_path;
    QString m_locationsKey;
    QString m_candidatesKey;

    QCheckBox* m_reminder = nullptr;
    QLabel* m_reminderTitle = nullptr;
    QLabel* m_reminderDetail = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_context = nullptr;
    QLabel* m_contextLabel = nullptr;
    QPushButton* m_clearContext = nullptr;
    QLabel* m_locationsTitle = nullptr;
    QPushButton* m_addLocation = nullptr;
    QWidget* m_locations = nullptr;
    QVBoxLayout* m_locationsLayout = nullptr;
    QPushButton* m_scan = nullptr;
    QPushButton* m_cancelScan = nullptr;
    QPushButton* m_move = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_hint = nullptr;
    QLabel* m_hintTitle = nullptr;
    QLabel* m_hintDetail = nullptr;
    QWidget* m_candidates = nullptr;
    QVBoxLayout* m_candidatesLayout = nullptr;
    QLabel* m_explanation = nullptr;

    QPointer<QDialog> m_sheet;
    QLineEdit* m_sheetName = nullptr;
    QLineEdit* m_sheetPath = nullptr;
    QPushButton* m_sheetAdd = nullptr;
    QPushButton* m_sheetCancel = nullptr;
    QPointer<QMessageBox> m_confirm;
    QPushButton* m_confirmMove = nullptr;
};
