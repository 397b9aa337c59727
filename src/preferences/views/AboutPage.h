#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Pasteboard;
class QComboBox;
class QLabel;
class QPushButton;
class QUrl;
class ElidedLabel;

// The About page: product and version, the interface language with what the system reports, the
// machine's facts, the diagnostic report and the getting-started tips. The facts are read again
// whenever the page is shown or the language changes.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Pasteboard* pasteboard = nullptr;           // where "Copy Report" puts the report
        std::function<void(const QUrl&)> openUrl;   // the web site link
        std::function<QString()> report;            // the diagnostic report (tests give their own)
        std::function<QString()> osVersion;         // the system and its kernel (tests give their own)
    };
    explicit AboutPage(Inputs inputs, QWidget* parent = nullptr);

    // Builds the report, puts it on the clipboard and confirms only once the clipboard gives it back.
    void copyReport();
    // Reads every fact again.
    void refreshFacts();

    QPushButton* copyButton() const { return m_copy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class CopyState { idle, copied, failed };
    void setCopyState(CopyState state);
    void refreshLanguage();

    Inputs m_inputs;
    QLabel* m_systemLanguage = nullptr;
    QLabel* m_preferredLanguages = nullptr;
    QComboBox* m_language = nullptr;
    struct Fact {
        ElidedLabel* value = nullptr;
        std::function<QString()> read;
    };
    QList<Fact> m_facts;
    QPushButton* m_copy = nullptr;
    CopyState m_copyState = CopyState::idle;
    quint64 m_copyGeneration = 0;
};
