#pragma once

#include <QPointer>
#include <QWidget>

class ClipboardManager;
class PreferencesModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The Clipboard tab: what is recorded (explanation), the development test switch (preview only),
// recording on or off, the item limit (1 to 100000), the saved count with "Clear Unpinned", the
// note on confidential items, then the two hosted clipboard settings views.
class ClipboardHistoryPage : public QWidget {
    Q_OBJECT
public:
    ClipboardHistoryPage(PreferencesModel& model, ClipboardManager& manager, bool showsDevelopmentControls,
                         QWidget* parent = nullptr);

    // The clipboard extras view and the clipboard panel's view, placed after the page's own blocks
    // in that order, as they are. Either may be null; the page takes ownership.
    void setHostedViews(QWidget* extras, QWidget* feature);

    // The limit the field commits: below 2 is 1, above 100000 is 100000.
    static qint64 clampedLimit(qint64 value);

    QLineEdit* limitField() const { return m_limit; }
    QLabel* savedCount() const { return m_saved; }
    QPushButton* clearButton() const { return m_clear; }
    QCheckBox* previewSwitch() const { return m_preview; }

private:
    void refresh();
    void commitLimit();
    void placeHostedStops();

    PreferencesModel& m_model;
    QPointer<ClipboardManager> m_manager;
    QVBoxLayout* m_column = nullptr;
    QCheckBox* m_record = nullptr;
    QLineEdit* m_limit = nullptr;
    bool m_showing = false;  // the page itself writes the stored limit into the field
    QLabel* m_saved = nullptr;
    QPushButton* m_clear = nullptr;
    QCheckBox* m_preview = nullptr;
    QPointer<QWidget> m_extras;
    QPointer<QWidget> m_feature;
};
