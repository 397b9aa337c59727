#pragma once

#include "agents/AIAgentConfiguration.h"
#include "agents/AIAgentKind.h"
#include "core/LocalizedText.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class AIAgentMonitor;
class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

// The AI agents settings page: the master switch, the watched kinds, the accounts, what happens
// when work finishes and where the cards show. Every control writes one field of the monitor's
// configuration, once per change.
class AIAgentsPreferences : public QWidget {
    Q_OBJECT
public:
    // Asks for an account folder of a kind with the kind's message; none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(AIAgentKind kind, const QString& message)>;

    explicit AIAgentsPreferences(AIAgentMonitor& monitor, FolderChooser chooseFolder = {}, QWidget* parent = nullptr);

    // The message shown below the accounts after a refused folder; empty when none.
    QString accountError() const { return currentText(m_accountError).value_or(QString()); }
    // Runs the folder chooser for a new account of the kind.
    void chooseAccountFolder(AIAgentKind kind);
    // The chooser's text for a kind.
    static QString chooserMessage(AIAgentKind kind);
    // A home-relative form of a folder: the home folder itself is "~".
    static QString displayPath(const QString& path, const QString& home);

protected:
    void showEvent(QShowEvent* event) override;

private:
    using BoolField = bool AIAgentConfiguration::*;
    QWidget* toggleRow(const QString& plTitle, const QString& enTitle, const QString& plDetail,
                                          const QString& enDetail, BoolField field);
    void write(const std::function<void(AIAgentConfiguration&)>& change);
    QWidget* agentRow(AIAgentKind kind);
    QWidget* finishGroupPicker();
    QWidget* exampleRow();
    QWidget* accountsActions();
    void refresh();
    void rebuildAccounts();
    QWidget* accountRow(const AgentAccount& account);

    AIAgentMonitor& m_monitor;
    FolderChooser m_chooseFolder;
    std::optional<LocalizedText> m_accountError;
    QList<QPair<BoolField, QCheckBox*>> m_toggles;
    struct KindRow {
        QWidget* row;
        QCheckBox* toggle;
        QLabel* detail;
    };
    QHash<AIAgentKind, KindRow> m_kindRows;
    QComboBox* m_picker = nullptr;
    QList<QWidget*> m_enabledGroups;
    QVBoxLayout* m_accountRows = nullptr;
    QString m_accountsKey;
    QLabel* m_errorLabel = nullptr;
};
