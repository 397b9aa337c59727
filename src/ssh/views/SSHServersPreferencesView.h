#pragma once

#include "core/Clock.h"
#include "ssh/GitHubKeyCheck.h"
#include "ssh/SSHKeyInfo.h"
#include "ssh/SSHServer.h"
#include "ssh/views/ServerEditSheet.h"
#include "ssh/ServerHealthStatus.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class ElidedLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SSHManager;
class RowsInView;
class ServerStatusRow;

// The SSH page of the preferences window: the privacy banner with check, import and add, the
// saved servers with their reachability and actions, the public keys of ~/.ssh with the GitHub
// test and copy, and the ED25519 key generator. Everything it shows comes from the SSH manager
// and every change goes back through it; the page keeps only view state.
class SSHServersPreferencesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 2000;
    static constexpr int kRowsPerGroup = 16;
    // Server rows are built as they come near the visible part of the page, this many in a turn
    // of the event loop: a list of thousands built whole froze the window for seconds. A page
    // not shown has no view to measure by and builds kRowsWhileHidden.
    static constexpr int kRowsPerBatch = 16;
    static constexpr int kRowsWhileHidden = 2 * kRowsPerBatch;

    explicit SSHServersPreferencesView(SSHManager* manager, std::shared_ptr<Clock> clock = nullptr,
                                       QWidget* parent = nullptr);

    // The one-line notice; empty when none is shown.
    QString copiedNotice() const { return m_notice; }
    // `refused`: the text says why nothing was done, in red.
    void showCopiedNotice(const QString& text, bool refused = false);
    // The add or edit sheet now open, if any.
    ServerEditSheet* sheet() const { return m_sheet; }

    void openAddSheet();
    void openEditSheet(const SSHServer& server);

    // Colour of an environment badge: red for production, orange for staging, else the accent.
    static QColor environmentColor(const QString& environment, const QPalette& palette);

private:
    QWidget* buildBanner();
    QWidget* settingsGroup(QLabel** title, QWidget* content);
    QWidget* buildKeysHeader();
    QWidget* buildGeneratorForm();
    ServerStatusRow* serverRow(const SSHServer& server, const ServerHealthStatus& status);
    QWidget* keyRow(const SSHKeyInfo& key, const std::optional<GitHubKeyCheck>& gitHubStatus);
    void scheduleRefresh();
    void scheduleManagerRefresh();
    void noteManagerChange();
    void refresh();
    void updateCheckAll();
    void rebuildServers();
    void buildMoreRows();
    void growRowsInView();
    void rebuildKeys();
    // Puts the buttons of a block built now after `previous` in the tab order, in their order in
    // the block (new widgets join the window's end); returns the block's last one.
    static QWidget* chainAfter(QWidget* previous, QWidget* block);
    void updateGenerateEnabled();
    void updateConfigNotice();
    void generateKey();
    void copyText(const QString& text);

    // What the shown rows were built from: a refresh that changes only statuses updates only
    // the rows whose status moved, in place (a check of many servers finishes one probe at a time).
    // The rows are those of the first servers of the list; a row built later reads its status then.
    struct BuiltServers {
        QList<SSHServer> servers;
        QList<ServerHealthStatus> statuses;  // of each built row
        QList<ServerStatusRow*> rows;
        QHash<QUuid, qsizetype> index;  // of each built row
        bool polish = false;
        bool valid = false;
        QVBoxLayout* group = nullptr;  // the last group, until it holds kRowsPerGroup rows
    };
    struct BuiltKeys {
        QList<SSHKeyInfo> keys;
        QHash<QString, GitHubKeyCheck> gitHubStatuses;
        bool polish = false;
        bool valid = false;
    };

    QPointer<SSHManager> m_manager;
    std::shared_ptr<Clock> m_clock;
    bool m_refreshQueued = false;
    bool m_managerRefreshQueued = false;
    // The servers the manager named as changed since the last refresh; a change it did not name
    // may have moved any status, and every row is compared.
    QList<QUuid> m_statusesMoved;
    bool m_statusesNamed = false;
    bool m_statusesUnnamed = false;
    struct CheckAllShown {
        bool checking = false;
        bool polish = false;
    };
    std::optional<CheckAllShown> m_checkAllShown;

    QString m_notice;
    std::unique_ptr<Clock::Timer> m_noticeClear;
    bool m_noticePending = false;
    QPointer<ServerEditSheet> m_sheet;
    bool m_generatorShown = false;
    bool m_generating = false;
    std::optional<QString> m_keyGenError;

    QLabel* m_bannerTitle = nullptr;
    QLabel* m_offlineBadge = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_checkAll = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QLabel* m_configNoticeLabel = nullptr;
    QLabel* m_importNoticeLabel = nullptr;
    ElidedLabel* m_storeNoticeLabel = nullptr;
    QLabel* m_serversTitle = nullptr;
    QVBoxLayout* m_serverList = nullptr;
    QLabel* m_keysTitle = nullptr;
    QLabel* m_keysHeaderTitle = nullptr;
    QLabel* m_keysHeaderText = nullptr;
    QPushButton* m_newKey = nullptr;
    QWidget* m_formDivider = nullptr;
    QWidget* m_form = nullptr;
    QLabel* m_formTitle = nullptr;
    QLabel* m_nameCaption = nullptr;
    QLabel* m_emailCaption = nullptr;
    QLineEdit* m_keyName = nullptr;
    QLineEdit* m_keyEmail = nullptr;
    QPushButton* m_generate = nullptr;
    QLabel* m_keyGenErrorLabel = nullptr;
    QVBoxLayout* m_keyList = nullptr;
    BuiltServers m_builtServers;
    // Why the last Connect of a server opened no terminal, shown in its row until the next Connect.
    QHash<QUuid, QString> m_connectFailures;
    // Rows to build again after the list or the language changed, whatever is in view, so that
    // the page keeps the length the user scrolled it to.
    qsizetype m_rowsWanted = 0;
    RowsInView* m_rowsInView = nullptr;
    BuiltKeys m_builtKeys;
};
