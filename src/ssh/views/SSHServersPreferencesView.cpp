/*
 * Builds the settings page for SSH servers and public keys and keeps it in step with SSHManager.
 * The constructor creates the fixed widgets without wording, and refresh() then fills in texts,
 * visibility and both lists. Manager signals are gathered and handled in one queued pass, where
 * rebuildServers() and rebuildKeys() compare the manager's data with the snapshots in
 * m_builtServers and m_builtKeys and do nothing, or only update statuses, when the lists are
 * unchanged. Server rows are made in batches by buildMoreRows(), which growRowsInView() calls
 * again as the visible part nears the last built row. Row buttons mostly just ask the manager, and
 * what they changed comes back through its signals.
 */
#include "ssh/views/SSHServersPreferencesView.h"

#include "core/Localization.h"
#include "ui/AccessibleControls.h"
#include "ssh/views/ServerAddressLabel.h"
#include "ui/ElidedLabel.h"
#include "ui/PanelWidgets.h"
#include "ui/SettingsPageKit.h"
#include "ui/VaneStyle.h"
#include "ui/VaneSurface.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHManager.h"
#include "ssh/views/RowsInView.h"
#include "ssh/views/SSHPageParts.h"
#include "ssh/views/ServerEditSheet.h"
#include "ssh/views/ServerStatusRow.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using PanelWidgets::Tone;

using namespace SSHPageParts;
using SettingsPageKit::rowDivider;

// Matches a part of the text in any letter case, in this order: "Production" and "nonprod" both
// give red, "Staging" gives orange, and everything else, an empty text included, gets the
// palette's accent.
QColor SSHServersPreferencesView::environmentColor(const QString& environment, const QPalette& palette) {
    const QString lower = environment.toLower();
    if (lower.contains(QLatin1String("prod"))) return VaneStyle::red();
    if (lower.contains(QLatin1String("stag"))) return QColor(255, 149, 0);
    return VaneStyle::accent(palette);
}

// A null clock falls back to the system one; a clock passed in decides when showCopiedNotice()
// clears its text. The manager may be null too: no signals are connected then, both lists are
// taken as empty, and the button handlers test for it.
SSHServersPreferencesView::SSHServersPreferencesView(SSHManager* manager, std::shared_ptr<Clock> clock,
                                                     QWidget* parent)
    : QWidget(parent), m_manager(manager), m_clock(clock ? std::move(clock) : Clock::system()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(buildBanner());

    // Why ~/.ssh/config was not read: without it an empty import would look like an empty file.
    m_configNoticeLabel = PanelWidgets::label(QString(), 11, QFont::Medium, Tone::primary, this);
    m_configNoticeLabel->setObjectName("configNotice");
    m_configNoticeLabel->setWordWrap(true);
    setColor(m_configNoticeLabel, QColor(255, 149, 0));
    m_configNoticeLabel->hide();
    column->addWidget(m_configNoticeLabel);

    // An import of a large config is under way for a while; then what it came to.
    m_importNoticeLabel = PanelWidgets::label(QString(), 11, QFont::Medium, Tone::secondary, this);
    m_importNoticeLabel->setObjectName("importNotice");
    m_importNoticeLabel->setWordWrap(true);
    m_importNoticeLabel->hide();
    column->addWidget(m_importNoticeLabel);
    // The stored list's troubles name a whole path: long enough for it, cut in the middle if not.
    m_storeNoticeLabel = new ElidedLabel(QString(), 6, Qt::ElideMiddle, this);
    m_storeNoticeLabel->setObjectName("storeNotice");
    QFont storeFont = m_storeNoticeLabel->font();
    storeFont.setPointSizeF(11);
    m_storeNoticeLabel->setFont(storeFont);
    setColor(m_storeNoticeLabel, VaneStyle::red());
    m_storeNoticeLabel->hide();
    column->addWidget(m_storeNoticeLabel);

    // Shared by the copy buttons, refused ssh commands and the key generator. Green is only the
    // starting colour, as showCopiedNotice() sets it anew for each message.
    m_noticeLabel = PanelWidgets::label(QString(), 11, QFont::Medium, Tone::primary, this);
    m_noticeLabel->setObjectName("copiedNotice");
    setColor(m_noticeLabel, VaneStyle::green());
    m_noticeLabel->hide();
    column->addWidget(m_noticeLabel);

    auto* servers = new VaneSurface(10);
    // Holds either the empty state or the group widgets made in buildMoreRows(), never the rows
    // themselves. To reach a row, go through m_builtServers.rows instead of this layout's items.
    m_serverList = new QVBoxLayout(servers);
    m_serverList->setContentsMargins(0, 0, 0, 0);
    m_serverList->setSpacing(0);
    column->addWidget(settingsGroup(&m_serversTitle, servers));

    auto* keys = new VaneSurface(10);
    auto* keysColumn = new QVBoxLayout(keys);
    keysColumn->setContentsMargins(0, 0, 0, 0);
    keysColumn->setSpacing(0);
    keysColumn->addWidget(buildKeysHeader());
    m_formDivider = rowDivider();
    keysColumn->addWidget(m_formDivider);
    keysColumn->addWidget(buildGeneratorForm());
    // The key rows get a container of their own because rebuildKeys() clears the whole layout it
    // fills. Placed directly in keysColumn, the rows would take the header and the generator form,
    // with its typed text, along with them.
    auto* list = new QWidget(keys);
    m_keyList = new QVBoxLayout(list);
    m_keyList->setContentsMargins(0, 0, 0, 0);
    m_keyList->setSpacing(0);
    keysColumn->addWidget(list);
    column->addWidget(settingsGroup(&m_keysTitle, keys));
    column->addStretch(1);

    if (m_manager) {
        // Only collects the ids. The refresh is left to the changed() signal, and m_statusesNamed
        // tells noteManagerChange() that the next changed() is already explained by these ids.
        // This depends on statusesChanged() coming before the changed() it belongs to.
        connect(m_manager, &SSHManager::statusesChanged, this, [this](const QList<QUuid>& ids) {
            m_statusesMoved << ids;
            m_statusesNamed = true;
        });
        connect(m_manager, &SSHManager::changed, this, &SSHServersPreferencesView::noteManagerChange);
        // Said in the row whose Connect was pressed, where the user is.
        connect(m_manager, &SSHManager::terminalLaunchFailed, this, [this](const QUuid& id, const QString& message) {
            // Kept even when the server has no row yet or its row is about to be replaced:
            // serverRow() looks the message up again whenever it builds a row. The entry goes when
            // Connect is pressed again in that row.
            m_connectFailures.insert(id, message);
            if (const auto at = m_builtServers.index.constFind(id); at != m_builtServers.index.constEnd())
                showConnectFailure(m_builtServers.rows[*at], message);
        });
    }
    // A change of language needs the full refresh(), since the manager's own pass leaves titles,
    // captions and placeholders as they are.
    connect(&LocalizationManager::shared(), &LocalizationManager::isPolishChanged, this,
            &SSHServersPreferencesView::scheduleRefresh);
    // Has to exist before refresh(): with at least one server, rebuildServers() ends by calling
    // schedule() on it. refresh() comes last for a similar reason, as it writes to nearly every
    // widget created above.
    m_rowsInView = new RowsInView(this, [this] { growRowsInView(); });
    refresh();
}

QWidget* SSHServersPreferencesView::buildBanner() {
    auto* banner = new VaneSurface(10);
    banner->setObjectName("privacyBanner");
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    QLabel* icon = PanelWidgets::symbol("server.rack", 28, Tone::primary, banner);
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    QColor accent = VaneStyle::accent(palette());
    // The accent goes into the style sheet as plain numbers, once opaque for the symbol and once
    // with alpha 31 of 255, about 12 %, for the tile behind it.
    icon->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1,%2,%3,255); background: rgba(%1,%2,%3,31); border-radius: 12px; }")
                            .arg(accent.red())
                            .arg(accent.green())
                            .arg(accent.blue()));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_bannerTitle = PanelWidgets::label(QString(), 15, QFont::Bold, Tone::primary, banner);
    m_bannerTitle->setWordWrap(true);
    titleRow->addWidget(m_bannerTitle, 0, Qt::AlignTop);
    m_offlineBadge = badge(QString(), VaneStyle::green(), 10, banner);
    titleRow->addWidget(m_offlineBadge, 0, Qt::AlignTop);
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    m_bannerText = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, banner);
    m_bannerText->setWordWrap(true);
    text->addWidget(m_bannerText);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_checkAll = sshButton("checkAllButton", banner);
    connect(m_checkAll, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->checkAllServers();
    });
    m_import = sshButton("importButton", banner);
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_manager) m_manager->syncFromSSHConfig();
    });
    m_add = sshButton("addServerButton", banner);
    connect(m_add, &QPushButton::clicked, this, &SSHServersPreferencesView::openAddSheet);
    buttons->addWidget(m_checkAll);
    buttons->addWidget(m_import);
    buttons->addStretch(1);
    text->addLayout(buttons);
    // On a line of its own: the three side by side are wider than the page in Polish.
    auto* addLine = new QHBoxLayout;
    addLine->addWidget(m_add);
    addLine->addStretch(1);
    text->addLayout(addLine);
    row->addLayout(text, 1);
    return banner;
}

// Creates the caption empty and hands it back through title, so that refresh() can word it in the
// current language. The content widget is made without a parent by the callers and gets one when
// it is added to the group's layout here.
QWidget* SSHServersPreferencesView::settingsGroup(QLabel** title, QWidget* content) {
    auto* group = new QWidget(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    *title = PanelWidgets::label(QString(), 11, QFont::Medium, Tone::secondary, group);
    (*title)->setContentsMargins(2, 0, 0, 0);
    column->addWidget(*title);
    column->addWidget(content);
    return group;
}

QWidget* SSHServersPreferencesView::buildKeysHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 14, 14, 14);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    m_keysHeaderTitle = PanelWidgets::label(QString(), 12, QFont::Medium, Tone::primary, header);
    m_keysHeaderTitle->setWordWrap(true);
    m_keysHeaderText = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::secondary, header);
    m_keysHeaderText->setWordWrap(true);
    text->addWidget(m_keysHeaderTitle);
    text->addWidget(m_keysHeaderText);
    row->addLayout(text, 1);
    m_newKey = sshButton("newKeyButton", header);
    connect(m_newKey, &QPushButton::clicked, this, [this] {
        m_generatorShown = !m_generatorShown;  // the typed text and any error stay
        // A full refresh, because the flag decides three things at once: the button's symbol, the
        // divider and the form. The lists cost little here, as their snapshots still match.
        refresh();
    });
    row->addWidget(m_newKey, 0, Qt::AlignTop);
    return header;
}

QWidget* SSHServersPreferencesView::buildGeneratorForm() {
    m_form = new QWidget;
    m_form->setObjectName("keyGeneratorForm");
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_formTitle = PanelWidgets::label(QString(), 12, QFont::DemiBold, Tone::primary, m_form);
    column->addWidget(m_formTitle);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Takes the pointers by reference, so each call fills in two of the page's members. The
    // columns share the row equally through the stretch of 1, and the buddy ties each caption to
    // its field.
    auto fieldColumn = [&](QLabel*& caption, QLineEdit*& edit, const char* name) {
        auto* c = new QVBoxLayout;
        c->setSpacing(4);
        caption = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::secondary, m_form);
        edit = new QLineEdit(m_form);
        edit->setObjectName(name);
        caption->setBuddy(edit);
        c->addWidget(caption);
        c->addWidget(edit);
        row->addLayout(c, 1);
    };
    fieldColumn(m_nameCaption, m_keyName, "newKeyName");
    fieldColumn(m_emailCaption, m_keyEmail, "newKeyEmail");
    m_generate = sshButton("generateButton", m_form);
    connect(m_generate, &QPushButton::clicked, this, &SSHServersPreferencesView::generateKey);
    row->addWidget(m_generate, 0, Qt::AlignBottom);
    column->addLayout(row);
    m_keyGenErrorLabel = PanelWidgets::label(QString(), 10, QFont::Normal, Tone::primary, m_form);
    m_keyGenErrorLabel->setObjectName("keyGenError");
    m_keyGenErrorLabel->setWordWrap(true);
    setColor(m_keyGenErrorLabel, VaneStyle::red());
    column->addWidget(m_keyGenErrorLabel);
    // Typing only re-evaluates the Generate button. Going through refresh() would compare both
    // lists and set all texts at each keystroke.
    connect(m_keyName, &QLineEdit::textChanged, this, &SSHServersPreferencesView::updateGenerateEnabled);
    return m_form;
}

// The flag stays set until refresh() clears it, so any number of calls within one turn of the
// event loop end in a single refresh.
void SSHServersPreferencesView::scheduleRefresh() {
    // Coalesced and queued: a change may come from inside a row's own button.
    if (m_refreshQueued) return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Decides whether the coming pass may limit itself to the collected ids. If statusesChanged({A})
// came just before, the flag is used up and only A is looked at; a changed() on its own marks the
// pass as unnamed and every built row is compared. If both kinds arrive before the pass runs,
// unnamed stays set and the wider comparison wins, so nothing is missed.
void SSHServersPreferencesView::noteManagerChange() {
    if (!std::exchange(m_statusesNamed, false)) m_statusesUnnamed = true;
    scheduleManagerRefresh();
}

// The lighter pass for changes in the manager. A full refresh that is already queued does all of
// this as well, so nothing is added beside it.
void SSHServersPreferencesView::scheduleManagerRefresh() {
    // What the manager changes is its lists, statuses and the check-all state; the texts change
    // with the language and the page's own state, which refresh whole.
    if (m_refreshQueued || m_managerRefreshQueued) return;
    m_managerRefreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // refresh() may have run between the queueing and this call, and it clears the flag
            // after taking over the work. The posted call cannot be withdrawn, so it checks here
            // and drops out.
            if (!m_managerRefreshQueued) return;
            m_managerRefreshQueued = false;
            updateCheckAll();
            updateConfigNotice();
            rebuildServers();
            rebuildKeys();
        },
        Qt::QueuedConnection);
}

void SSHServersPreferencesView::updateCheckAll() {
    const bool checking = m_manager && m_manager->isCheckingAll();
    const bool empty = !m_manager || m_manager->servers().isEmpty();
    // Empty before the first call, so the button is always set up once. After that it is touched
    // only when the check starts or ends or the language changes, which spares the button's fixed
    // size from being worked out again on every batch of statuses.
    if (!m_checkAllShown || m_checkAllShown->checking != checking || m_checkAllShown->polish != LocalizationManager::shared().isPolish()) {
        setTextAndSymbol(m_checkAll, checking ? "ellipsis" : "arrow.clockwise",
                         locDirect("Sprawdź statusy TCP", "Check TCP Statuses"));
        // Its size follows the text alone: the symbol's change at each check lays out nothing
        // (a layout of the page measures every server row again).
        m_checkAll->setFixedSize(m_checkAll->sizeHint());
        m_checkAllShown = CheckAllShown{checking, LocalizationManager::shared().isPolish()};
    }
    // Outside the comparison above, because the list can become empty or get its first server
    // while neither the checking state nor the language changes.
    m_checkAll->setEnabled(!checking && !empty);
}

// Covers everything the manager's pass does, so both flags are cleared at the start; a change that
// arrives later can then queue a new pass. It may be called directly at any time: unchanged lists
// are recognised by their snapshots and their rows stay.
void SSHServersPreferencesView::refresh() {
    m_refreshQueued = false;
    m_managerRefreshQueued = false;
    m_bannerTitle->setText(locDirect("Lokalne serwery i klucze SSH", "Local Servers & SSH Keys"));
    m_offlineBadge->setText(locDirect("100% lokalnie", "100% Local"));
    m_bannerText->setText(locDirect(
        "Wszystkie połączenia VPS, konfiguracje i klucze tożsamości są przechowywane wyłącznie lokalnie na Twoim "
        "komputerze (w ~/.ssh/config oraz lokalnej bazie). Żadne dane nie są wysyłane do zewnętrznych serwerów.",
        "All VPS connections, configs, and keys are stored strictly locally on your computer (in ~/.ssh/config and "
        "local database). Zero telemetry or external cloud sync."));
    updateCheckAll();
    setTextAndSymbol(m_import, "arrow.triangle.2.circlepath",
                     locDirect("Importuj z ~/.ssh/config", "Import from ~/.ssh/config"));
    setTextAndSymbol(m_add, "plus", locDirect("Dodaj serwer", "Add Server"));
    m_serversTitle->setText(locDirect("Serwery VPS i zdalne maszyny", "VPS Servers & Remote Hosts"));
    m_keysTitle->setText(locDirect("Klucze SSH i Git (GitHub / GitLab)", "SSH Keys & Git Identities"));
    m_keysHeaderTitle->setText(locDirect("Wykryte klucze publiczne w ~/.ssh", "Detected public keys in ~/.ssh"));
    m_keysHeaderText->setText(
        locDirect("Możesz skopiować klucz publiczny jednym kliknięciem lub przetestować połączenie z GitHub.",
                  "Copy public keys with one click or verify GitHub SSH authentication."));
    setTextAndSymbol(m_newKey, m_generatorShown ? "chevron.up" : "plus", locDirect("Nowy klucz ED25519", "New ED25519 Key"));
    m_formDivider->setVisible(m_generatorShown);
    m_form->setVisible(m_generatorShown);
    m_formTitle->setText(locDirect("Generator nowego klucza ED25519", "Generate New ED25519 Key"));
    m_nameCaption->setText(locDirect("Nazwa pliku", "Filename"));
    m_emailCaption->setText(locDirect("E-mail / Komentarz", "Email / Comment"));
    // The accessible names are taken from the captions just set above, so the captions have to be
    // worded first.
    m_keyName->setAccessibleName(m_nameCaption->text());
    m_keyEmail->setAccessibleName(m_emailCaption->text());
    m_keyName->setPlaceholderText(locDirect("np. id_ed25519_vps", "e.g. id_ed25519_vps"));
    m_keyEmail->setPlaceholderText(locDirect("np. jan@example.com", "e.g. jane@example.com"));
    // While a key is being made the ellipsis stands in for the word, and updateGenerateEnabled()
    // below keeps the button disabled.
    setTextAndSymbol(m_generate, m_generating ? "ellipsis" : "", m_generating ? QString() : locDirect("Wygeneruj", "Generate"));
    // The error lives in m_keyGenError, not in the label, so it survives a language change and
    // closing and reopening the form. It goes only when generateKey() starts again.
    m_keyGenErrorLabel->setText(m_keyGenError.value_or(QString()));
    m_keyGenErrorLabel->setVisible(m_keyGenError.has_value());
    // Restores the current notice from m_notice and does not touch its timing: a refresh in the
    // middle neither hides the message early nor keeps it longer.
    m_noticeLabel->setText(m_notice);
    m_noticeLabel->setVisible(!m_notice.isEmpty());
    updateConfigNotice();
    updateGenerateEnabled();
    rebuildServers();
    rebuildKeys();
}

// An import or a save changes them, so they follow the manager's changes as well as the language.
void SSHServersPreferencesView::updateConfigNotice() {
    // For all three notices it is the presence of a value that shows the label, not its text.
    // Without a manager each is absent and its label hidden.
    const std::optional<QString> configNotice = m_manager ? m_manager->configNotice() : std::nullopt;
    m_configNoticeLabel->setText(configNotice.value_or(QString()));
    m_configNoticeLabel->setVisible(configNotice.has_value());
    const std::optional<QString> importNotice = m_manager ? m_manager->importNotice() : std::nullopt;
    m_importNoticeLabel->setText(importNotice.value_or(QString()));
    m_importNoticeLabel->setVisible(importNotice.has_value());
    // Disabled only while an import runs, so that a second one cannot be started from here. The
    // end of the import has to reach the page through the manager's changed() signal to enable it
    // again.
    m_import->setEnabled(!m_manager || !m_manager->isImporting());
    const std::optional<QString> storeNotice = m_manager ? m_manager->storeNotice() : std::nullopt;
    m_storeNoticeLabel->setFullText(storeNotice.value_or(QString()));
    // The label may cut the text in its middle, so the tool tip carries it whole.
    PanelWidgets::setPlainToolTip(m_storeNoticeLabel, storeNotice.value_or(QString()));
    m_storeNoticeLabel->setVisible(storeNotice.has_value());
}

// Called both from refresh() and from the name field's textChanged. The e-mail is not tested, so a
// key can be generated without one.
void SSHServersPreferencesView::updateGenerateEnabled() {
    m_generate->setEnabled(!m_generating && !isBlankName(m_keyName->text()));
}

// Ends in one of three ways: the list and language are unchanged and at most some statuses are
// updated in place; the list is empty and the empty state is shown; or the rows are dropped and
// the first batch is built again at once.
void SSHServersPreferencesView::rebuildServers() {
    const QList<SSHServer> servers = m_manager ? m_manager->servers() : QList<SSHServer>();
    // Both notes are taken and reset before any return. When the rows are built anew the ids are
    // simply dropped, because each new row reads its current status from the manager.
    const QList<QUuid> moved = std::exchange(m_statusesMoved, {});
    const bool unnamed = std::exchange(m_statusesUnnamed, false);
    const bool polish = LocalizationManager::shared().isPolish();
    BuiltServers& built = m_builtServers;
    // The language counts as well as the servers, since the rows carry translated button texts and
    // tool tips. Any difference, even in the order or in one server's notes, leads to a rebuild of
    // all rows.
    if (built.valid && built.polish == polish && built.servers == servers) {
        // A check changes the rows one batch of answers at a time: with the changes named, a
        // batch costs its own rows, not the whole list. Rows not built yet read theirs when built.
        if (built.rows.isEmpty() || (moved.isEmpty() && !unnamed)) return;
        // m_manager needs no test here: there are built rows, so the equal list in servers is not
        // empty, and a null manager would have given an empty one.
        const QHash<QUuid, ServerHealthStatus> all = m_manager->statuses();
        // Expects i to be the index of a built row; servers, rows and statuses share the same
        // positions. An id the manager has no entry for yields a default status, and an equal
        // status returns early so that the row is not repainted for nothing.
        auto update = [&](qsizetype i) {
            const ServerHealthStatus status = all.value(servers[i].id);
            if (built.statuses[i] == status) return;
            built.rows[i]->setStatus(status);
            built.statuses[i] = status;
        };
        if (unnamed) {
            for (qsizetype i = 0; i < built.rows.size(); ++i) update(i);
        } else {
            // The ids may repeat or belong to rows not built yet. A repeated one stops at the
            // equal status, and one without a row is missing from the index and is skipped.
            for (const QUuid& id : moved)
                if (const auto at = built.index.constFind(id); at != built.index.constEnd()) update(*at);
        }
        return;
    }
    // The rows the user had are built again a batch at a time; meanwhile the list keeps its
    // height, so the place the user was reading stays where it was.
    QWidget* list = m_serverList->parentWidget();
    // Has to be read before the snapshot is replaced below. Say 120 of 300 rows were built and one
    // server is renamed: 120 becomes the goal in m_rowsWanted, and growRowsInView() builds on
    // until it is reached.
    const qsizetype before = built.valid ? built.rows.size() : 0;
    m_rowsWanted = servers.isEmpty() ? 0 : before;
    // The height is held only if more than one batch was on show, as a single batch is replaced
    // within this same call. growRowsInView() releases it once enough rows are back.
    list->setMinimumHeight(before > kRowsPerBatch && !servers.isEmpty() ? list->height() : 0);
    PanelWidgets::clearLayout(m_serverList);
    // The old row pointers, statuses and index go together with the rows cleared above. valid is
    // set for an empty list too, so the next pass with still no servers stops at the comparison
    // and does not build the empty state again.
    built = BuiltServers{servers, {}, {}, {}, polish, true};
    if (servers.isEmpty()) {
        auto* emptyState = new QWidget;
        emptyState->setObjectName("emptyServers");
        auto* c = new QVBoxLayout(emptyState);
        c->setContentsMargins(14, 24, 14, 24);
        c->setSpacing(12);
        QLabel* icon = PanelWidgets::symbol("server.rack", 32, Tone::tertiary, emptyState);
        icon->setAlignment(Qt::AlignCenter);
        c->addWidget(icon);
        QLabel* title = PanelWidgets::label(locDirect("Brak skonfigurowanych serwerów", "No configured servers"), 13,
                                            QFont::Medium, Tone::primary, emptyState);
        title->setAlignment(Qt::AlignCenter);
        c->addWidget(title);
        QLabel* text = PanelWidgets::label(
            locDirect("Dodaj swój pierwszy serwer VPS lub zaimportuj istniejące hosty z pliku ~/.ssh/config.",
                      "Add your first VPS server or import existing hosts from ~/.ssh/config."),
            11, QFont::Normal, Tone::secondary, emptyState);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setMaximumWidth(360);
        // Centred between two stretches rather than by alignment: an aligned item is placed at its
        // hint's width, narrower than the width its height was asked for, and its last lines are cut.
        auto* centred = new QHBoxLayout;
        centred->addStretch(0);
        centred->addWidget(text, 1);
        centred->addStretch(0);
        c->addLayout(centred);
        QPushButton* add = sshButton("emptyAddButton", emptyState);
        add->setText(locDirect("Dodaj serwer VPS", "Add VPS Server"));
        connect(add, &QPushButton::clicked, this, &SSHServersPreferencesView::openAddSheet);
        c->addWidget(add, 0, Qt::AlignHCenter);
        m_serverList->addWidget(emptyState);
        // Puts the empty state's button right after the banner's last one in the tab order, where
        // the first server row would otherwise begin.
        chainAfter(m_add, emptyState);
        return;
    }
    // The first batch is built right away so the list is never shown blank. How far to go beyond
    // it is decided later by growRowsInView(), when the rows have been laid out.
    buildMoreRows();
    m_rowsInView->schedule();
}

// Continues where the last call stopped, with the number of built rows as its only cursor. If a
// batch were 10 and there were 25 servers, the calls would build rows 0 to 9, 10 to 19 and 20 to
// 24, and a fourth would return at once.
void SSHServersPreferencesView::buildMoreRows() {
    BuiltServers& built = m_builtServers;
    const qsizetype from = built.rows.size();
    const qsizetype to = std::min(built.servers.size(), from + kRowsPerBatch);
    if (from >= to) return;
    // Read afresh for each batch, so rows built late start with the status of this moment, not the
    // one from when the list was taken over.
    const QHash<QUuid, ServerHealthStatus> all = m_manager ? m_manager->statuses() : QHash<QUuid, ServerHealthStatus>();
    // A row made now joins the window's tab order at its end: it goes after the row above instead,
    // the first one after the banner's last button.
    QWidget* previous = m_add;
    // Later batches continue from the last button of the last built row. Should that row have no
    // button, the chain falls back to the banner.
    if (from > 0)
        if (const QList<QAbstractButton*> above = built.rows.last()->findChildren<QAbstractButton*>(); !above.isEmpty())
            previous = above.last();
    for (qsizetype i = from; i < to; ++i) {
        // Rows go in groups: painting a changed widget walks its siblings, so a check that changes
        // every row of one long list would cost the square of its length.
        if (i % kRowsPerGroup == 0) {
            auto* holder = new QWidget;
            // Kept in m_builtServers because a group can span two batches. With groups of 8 and
            // batches of 10, for instance, the second batch starts at row 10, first adds rows 10
            // to 15 to the group begun at 8, and opens the next one at 16.
            built.group = new QVBoxLayout(holder);
            built.group->setContentsMargins(0, 0, 0, 0);
            built.group->setSpacing(0);
            m_serverList->addWidget(holder);
        }
        const ServerHealthStatus status = all.value(built.servers[i].id);
        ServerStatusRow* row = serverRow(built.servers[i], status);
        if (i > 0) row->setDividerAbove(true);  // the line that parts it from the row above
        // Done before the row is appended, so rows.size() is still the position the row is about
        // to get, the same as i.
        built.index.insert(built.servers[i].id, built.rows.size());
        built.rows << row;
        built.statuses << status;
        built.group->addWidget(row);
        previous = chainAfter(previous, row);
    }
}

// One batch a turn of the event loop, while the last built row is less than a viewport's height
// below the visible part, or the page had more rows before its list changed.
void SSHServersPreferencesView::growRowsInView() {
    // Reached through m_rowsInView, possibly after the list has changed or become empty, hence the
    // check for built rows first.
    const BuiltServers& built = m_builtServers;
    if (!built.valid || built.rows.isEmpty()) return;
    const qsizetype count = built.rows.size();
    // The goal is capped by the present list: if 120 rows were built before and only 50 servers
    // are left, 50 is enough. Without the cap the minimum height would never be released and a gap
    // would stay below the rows.
    if (m_rowsWanted > 0 && count >= std::min(m_rowsWanted, built.servers.size())) {
        m_rowsWanted = 0;
        m_serverList->parentWidget()->setMinimumHeight(0);
    }
    if (count >= built.servers.size()) return;
    // Two cases build on without asking whether the end is near: rows the user had before the list
    // changed, and a hidden page, which has no visible part to measure against and prepares rows
    // up to kRowsWhileHidden.
    const bool catchingUp = count < m_rowsWanted || (!isVisible() && count < kRowsWhileHidden);
    if (!catchingUp && !m_rowsInView->isNear(built.rows.last())) return;
    buildMoreRows();
    // Otherwise the next look comes when the page has grown: a look before the batch is laid out
    // would find it near and build the next one in the same breath.
    if (catchingUp) m_rowsInView->schedule();
}

// Builds the whole row for one server. The button handlers hold their own copy of s, which stays
// right because a changed list makes rebuildServers() replace all rows, including those of servers
// that did not change themselves.
ServerStatusRow* SSHServersPreferencesView::serverRow(const SSHServer& s, const ServerHealthStatus& st) {
    auto* row = new ServerStatusRow;
    row->setObjectName("serverRow");
    row->setProperty("serverId", s.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);

    layout->addItem(row->dotPlace());  // the row draws its status dot there

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    // The alias and the address are outside input: each keeps to the row's width, the alias cut at
    // its end where it must, whole in its tool tip and to a screen reader.
    QLabel* name = shortened(s.name, Qt::ElideRight, 13, QFont::DemiBold, Tone::primary, row);
    name->setObjectName("serverName");
    nameLine->addWidget(name);
    QLabel* env = badge(environmentText(s.environment), environmentColor(s.environment, palette()), 9, row);
    env->setObjectName("environmentBadge");
    env->setVisible(!env->text().isEmpty());  // no environment: no empty pill
    nameLine->addWidget(env);
    if (s.isPinnedToMenu) {
        QLabel* pin = PanelWidgets::symbol("pin.fill", 9, Tone::primary, row);
        pin->setObjectName("pinSymbol");
        // The wording depends on the whole list, not on this server alone: pinning another one can
        // push this one out of the panel's own rows. It stays correct because every change in the
        // list builds all rows again.
        pin->setToolTip(m_manager && !getsTrayPanelRow(m_manager->servers(), s.id)
                            ? locDirect("Przypięty: panel w zasobniku liczy go w ostatnim wierszu", "Pinned: the tray panel counts it in its last row")
                            : locDirect("Przypięty do panelu w zasobniku", "Pinned to the tray panel"));
        setColor(pin, VaneStyle::accent(palette()));
        nameLine->addWidget(pin);
    }
    nameLine->addStretch(1);
    text->addLayout(nameLine);

    // Whole, over more lines where it must: cut in its middle it reads as another address.
    auto* address = new ServerAddressLabel(serverAddressText(s), row);
    address->setObjectName("serverAddress");
    text->addWidget(address);

    // The key and the reading on a line of their own, under the address: beside it they left the
    // address no room.
    auto* detailLine = new QHBoxLayout;
    detailLine->setSpacing(12);
    if (!s.identityFile.isEmpty()) {
        auto* keyPart = new QHBoxLayout;
        keyPart->setSpacing(3);
        QLabel* keySymbol = PanelWidgets::symbol("key.fill", 10, Tone::primary, row);
        setColor(keySymbol, VaneStyle::accent(palette()));
        keyPart->addWidget(keySymbol);
        // Shows only the file name, so ~/.ssh/id_ed25519_vps appears as id_ed25519_vps, with the
        // path as stored in the tool tip.
        QLabel* key = shortened(QFileInfo(s.identityFile).fileName(), Qt::ElideMiddle, 10, QFont::Normal,
                                Tone::primary, row);
        key->setObjectName("identityName");
        PanelWidgets::setPlainToolTip(key, s.identityFile);
        setColor(key, VaneStyle::accent(palette()));
        keyPart->addWidget(key);
        detailLine->addLayout(keyPart);
    }
    // The reading is drawn by the row in a place of fixed size: a new status lays nothing out and
    // changes no widget.
    detailLine->addItem(row->textPlace());
    detailLine->addStretch(1);
    text->addLayout(detailLine);
    if (!s.notes.isEmpty()) {
        QLabel* notes = PanelWidgets::label(s.notes, 10, QFont::Normal, Tone::secondary, row);
        notes->setObjectName("serverNotes");
        notes->setWordWrap(true);
        text->addWidget(notes);
    }
    // Every row gets the line, failed or not, so that a failure reported later can be shown in the
    // existing row without building it again.
    text->addWidget(connectFailureLine(row));
    layout->addLayout(text, 1);
    layout->addSpacing(12);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    QPushButton* connectButton = sshButton("connectButton", row);
    setTextAndSymbol(connectButton, "terminal", locDirect("Połącz", "Connect"));
    connectButton->setAccessibleName(locDirect("Połącz z %1", "Connect to %1").arg(s.name));
    PanelWidgets::setPlainToolTip(connectButton, locDirect("Otwórz natywną sesję w terminalu", "Open native session in a terminal"));
    // The old failure is removed from the map and the row before the launch. Done after it, a
    // failure reported during launchTerminal() would be wiped out at once. The row pointer can be
    // captured because the button is the row's child and cannot be clicked once the row is gone.
    connect(connectButton, &QPushButton::clicked, this, [this, s, row] {
        m_connectFailures.remove(s.id);
        showConnectFailure(row, QString());
        if (m_manager) m_manager->launchTerminal(s);
    });
    // The icon buttons are named for a screen reader, with the server they act on.
    QPushButton* copy = sshButton("copyButton", row);
    PanelWidgets::setButtonSymbol(copy, "doc.on.doc");
    PanelWidgets::setPlainToolTip(copy, locDirect("Kopiuj polecenie ssh ... do schowka", "Copy ssh ... command to clipboard"));
    copy->setAccessibleName(locDirect("Kopiuj polecenie ssh serwera %1", "Copy the ssh command of %1").arg(s.name));
    // The tool tip's "ssh ..." stands for the command on screen; read aloud it is three dots.
    copy->setAccessibleDescription(
        locDirect("Kopiuje polecenie SSH tego serwera do schowka", "Copies this server's SSH command to the clipboard"));
    connect(copy, &QPushButton::clicked, this, [this, s] {
        // The manager reads ~/.ssh/config first: the command is the one Connect runs, or why ssh
        // would refuse it.
        const auto copied = [this](const QString& command, const std::optional<QString>& refusal) {
            // A refusal leaves the clipboard as it was and shows the reason in red where the
            // confirmation would have been.
            if (refusal) return showCopiedNotice(*refusal, true);
            copyText(command);
            showCopiedNotice(locDirect("Polecenie SSH skopiowane", "SSH command copied"));
        };
        // Without a manager the command and the refusal come from the server's own data, and the
        // same handler deals with both.
        if (m_manager) m_manager->sshCommandFor(s, this, copied);
        else copied(s.sshCommand(), sshRefusalText(s));
    });
    QPushButton* check = sshButton("checkButton", row);
    PanelWidgets::setButtonSymbol(check, "network");
    PanelWidgets::setPlainToolTip(check, locDirect("Sprawdź port %1 TCP", "Ping port %1 TCP").arg(s.port));
    // arg() fills the lowest marker first, so the port has to come before the name. The name is
    // free text and goes in last, so a "%1" inside it is left alone.
    check->setAccessibleName(locDirect("Sprawdź port %1 TCP serwera %2", "Ping TCP port %1 of %2").arg(s.port).arg(s.name));
    connect(check, &QPushButton::clicked, this, [this, s] {
        if (m_manager) m_manager->checkHealth(s);
    });
    auto* more = new QToolButton(row);
    more->setObjectName("menuButton");
    PanelWidgets::setButtonSymbol(more, "ellipsis");
    more->setAutoRaise(true);
    more->setFixedSize(24, 24);
    more->setAccessibleName(locDirect("Więcej działań dla serwera %1", "More actions for %1").arg(s.name));
    more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(more);
    menu->setAccessibleName(more->accessibleName());
    QAction* edit = menu->addAction(locDirect("Edytuj serwer", "Edit Server"));
    edit->setObjectName("editAction");
    connect(edit, &QAction::triggered, this, [this, s] { openEditSheet(s); });
    QAction* pin = menu->addAction(s.isPinnedToMenu ? locDirect("Odepnij z panelu w zasobniku", "Unpin from the tray panel")
                                                    : locDirect("Przypnij do panelu w zasobniku", "Pin to the tray panel"));
    // Worded when the menu opens: past the panel's rows, pinning gives no row of its own.
    connect(menu, &QMenu::aboutToShow, pin, [this, pin, s] {
        // Only the action that would pin is reworded; a pinned server keeps its Unpin text. The
        // action itself is the receiver, so the connection ends with it.
        if (!s.isPinnedToMenu && m_manager && !getsTrayPanelRow(m_manager->servers(), s.id))
            pin->setText(locDirect("Przypnij (panel policzy go w ostatnim wierszu)", "Pin (the panel counts it in its last row)"));
    });
    pin->setObjectName("pinAction");
    connect(pin, &QAction::triggered, this, [this, s] {
        // Works on a copy and hands it to the manager without touching the row. The symbol and the
        // menu text change when the manager reports its new list and the rows are rebuilt.
        SSHServer flipped = s;
        flipped.isPinnedToMenu = !s.isPinnedToMenu;
        if (m_manager) m_manager->updateServer(flipped);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(locDirect("Usuń serwer", "Delete Server"));
    remove->setObjectName("deleteAction");
    // Captures just the id, as nothing else of the server is needed to delete it.
    connect(remove, &QAction::triggered, this, [this, id = s.id] {
        if (m_manager) m_manager->deleteServer(id);
    });
    more->setMenu(menu);
    AccessibleControls::markOpensMenu(more);  // a reader's press and menu action open it too
    // The same order in which the buttons were created. chainAfter() goes through the row's
    // children in that order, so Tab moves along them as they are seen; a new button should be
    // created and added at the same place.
    for (QWidget* w : {static_cast<QWidget*>(connectButton), static_cast<QWidget*>(copy), static_cast<QWidget*>(check),
                       static_cast<QWidget*>(more)})
        actions->addWidget(w);
    layout->addLayout(actions);
    row->setStatus(st);
    // Rows are often replaced while a failure is still current, so the message is fetched from the
    // map again. A server without one gives an empty text, which leaves the line cleared.
    showConnectFailure(row, m_connectFailures.value(s.id));  // why its last Connect opened nothing
    return row;
}

// Unlike the servers, the keys are all built at once, and any difference in keys, GitHub results
// or language replaces every row. The results are part of the comparison because they appear
// inside the rows and there is no update in place.
void SSHServersPreferencesView::rebuildKeys() {
    const QList<SSHKeyInfo> keys = m_manager ? m_manager->keys() : QList<SSHKeyInfo>();
    const QHash<QString, GitHubKeyCheck> statuses =
        m_manager ? m_manager->gitHubAuthStatuses() : QHash<QString, GitHubKeyCheck>();
    const bool polish = LocalizationManager::shared().isPolish();
    if (m_builtKeys.valid && m_builtKeys.polish == polish && m_builtKeys.keys == keys &&
        m_builtKeys.gitHubStatuses == statuses)
        return;
    // Saved before the empty case returns, so a folder without keys is also recognised as
    // unchanged next time.
    m_builtKeys = BuiltKeys{keys, statuses, polish, true};
    PanelWidgets::clearLayout(m_keyList);
    if (keys.isEmpty()) {
        m_keyList->addWidget(rowDivider());
        QLabel* none = PanelWidgets::label(locDirect("Nie znaleziono żadnych kluczy publicznych (.pub) w ~/.ssh",
                                                     "No public keys (.pub) found in ~/.ssh"),
                                           11, QFont::Normal, Tone::secondary);
        none->setObjectName("noKeys");
        none->setContentsMargins(14, 14, 14, 14);
        m_keyList->addWidget(none);
        return;
    }
    // After the generator's last field, not at the end of the window's tab order.
    QWidget* previous = m_generate;
    for (const SSHKeyInfo& key : keys) {
        m_keyList->addWidget(rowDivider());
        // Results are looked up by file name. A key without an entry gets no status line at all,
        // which keeps "not tested" apart from a test that failed.
        const auto it = statuses.constFind(key.filename);
        QWidget* row = keyRow(key, it == statuses.constEnd() ? std::nullopt : std::optional<GitHubKeyCheck>(*it));
        m_keyList->addWidget(row);
        // The last button of this row becomes the start for the next, so the tab order runs
        // through the keys from top to bottom.
        previous = chainAfter(previous, row);
    }
}

// Links the block's buttons behind previous, in child order, and returns the last one, or previous
// itself if the block has none, so calls can be strung together: Add, then the four buttons of row
// A, then those of row B. Qt can only order widgets of the same window, so the block must already
// be in its layout when this is called.
QWidget* SSHServersPreferencesView::chainAfter(QWidget* previous, QWidget* block) {
    for (QAbstractButton* button : block->findChildren<QAbstractButton*>()) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    return previous;
}

// Builds one key's row. The status is optional, and its line exists only if there is a result, in
// green for success and orange otherwise.
QWidget* SSHServersPreferencesView::keyRow(const SSHKeyInfo& key, const std::optional<GitHubKeyCheck>& gitHubStatus) {
    auto* row = new QWidget;
    row->setObjectName("keyRow");
    row->setProperty("filename", key.filename);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    QLabel* icon = PanelWidgets::symbol("key.horizontal.fill", 14, Tone::primary, row);
    setColor(icon, VaneStyle::accent(palette()));
    icon->setFixedWidth(24);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignTop);

    // The name has the row's width but for its badge, the comment a line of its own, and the
    // buttons go under them: beside the buttons a name was cut to a letter or two at the page's
    // width. What is still cut loses its middle and is whole in the tool tip and the accessible name.
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    QLabel* filename = shortened(key.filename, Qt::ElideMiddle, 12, QFont::DemiBold, Tone::primary, row);
    filename->setObjectName("keyFilename");
    line->addWidget(filename);
    QLabel* type = badge(key.keyType, VaneStyle::accent(palette()), 9, row);
    type->setObjectName("keyType");
    line->addWidget(type);
    line->addStretch(1);
    text->addLayout(line);
    if (!key.comment.isEmpty()) {
        QLabel* comment = shortened(key.comment, Qt::ElideMiddle, 11, QFont::Normal, Tone::secondary, row);
        comment->setObjectName("keyComment");
        text->addWidget(comment);
    }
    if (gitHubStatus) {
        const bool ok = gitHubStatus->succeeded();
        // The result's text is read in the language of this moment, which is one more reason why
        // rebuildKeys() compares the language.
        QLabel* status = PanelWidgets::symbolLabel(ok ? "checkmark.circle.fill" : "exclamationmark.circle.fill",
                                                   gitHubStatus->text().current(), 10, QFont::Medium, Tone::primary, row);
        status->setObjectName("gitHubStatus");
        status->setWordWrap(true);
        status->setProperty("success", ok);
        setColor(status, ok ? VaneStyle::green() : QColor(255, 149, 0));
        text->addWidget(status);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(6);
    QPushButton* test = sshButton("testGitHubButton", row);
    setTextAndSymbol(test, "arrow.triangle.pull", locDirect("Testuj z GitHub", "Test GitHub"));
    test->setAccessibleName(locDirect("Testuj z GitHub klucz %1", "Test GitHub with key %1").arg(key.filename));
    const QString host = QString::fromLatin1(SSHConfigFile::kGitHubHost);
    PanelWidgets::setPlainToolTip(test, locDirect("Uruchamia ssh -T git@" + host + " z tym kluczem",
                                                  "Runs ssh -T git@" + host + " with this key"));
    // The outcome is not handled here: it turns up in the manager's GitHub statuses, which
    // rebuildKeys() reads on the next pass.
    connect(test, &QPushButton::clicked, this, [this, key] {
        if (m_manager) m_manager->testGitHubConnection(key);
    });
    QPushButton* copy = sshButton("copyKeyButton", row);
    setTextAndSymbol(copy, "doc.on.doc", locDirect("Kopiuj klucz", "Copy Key"));
    copy->setAccessibleName(locDirect("Kopiuj klucz %1", "Copy Key %1").arg(key.filename));
    PanelWidgets::setPlainToolTip(copy, locDirect("Kopiuje zawartość klucza publicznego do wklejenia w panelu",
                                                  "Copies public key contents"));
    connect(copy, &QPushButton::clicked, this, [this, key] {
        copyText(key.publicKeyContent);
        showCopiedNotice(locDirect(QStringLiteral("Klucz publiczny %1 skopiowany!"), QStringLiteral("Public key %1 copied!"))
                             .arg(key.filename));
    });
    buttons->addWidget(test);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    text->addLayout(buttons);
    layout->addLayout(text, 1);
    return row;
}

void SSHServersPreferencesView::copyText(const QString& text) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
}

// Writes to the label directly so the message appears at once, and keeps it in m_notice so that
// refresh() does not remove it. The colour is set even for a repeated text.
void SSHServersPreferencesView::showCopiedNotice(const QString& text, bool refused) {
    // The same text again keeps its first clearing; another text gets a clearing of its own.
    const bool sameAndPending = m_notice == text && m_noticePending;
    m_notice = text;
    setColor(m_noticeLabel, refused ? VaneStyle::red() : VaneStyle::green());
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
    if (sameAndPending) return;
    m_noticePending = true;
    // Pressing Copy twice for the same key returns above the second time, so the message goes
    // kNoticeMs after the first press, not the second.
    m_noticeClear = m_clock->singleShot(kNoticeMs, [this, text] {
        m_noticePending = false;
        // Clears only the text it was started for. If another message has taken its place in the
        // meantime, that one stays.
        if (m_notice != text) return;
        m_notice.clear();
        m_noticeLabel->clear();
        m_noticeLabel->hide();
    });
}

// Only one sheet, for adding or for editing, is open at a time. The sheet deletes itself on close,
// so the guard relies on m_sheet reading as null after that; a plain pointer here would block
// every later sheet.
void SSHServersPreferencesView::openAddSheet() {
    if (m_sheet || !m_manager) return;
    m_sheet = new ServerEditSheet(m_manager, std::nullopt, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

// Follows the rules of openAddSheet() and shares its guard. Passing a server instead of
// std::nullopt is what makes the sheet edit an existing entry.
void SSHServersPreferencesView::openEditSheet(const SSHServer& server) {
    if (m_sheet || !m_manager) return;
    m_sheet = new ServerEditSheet(m_manager, server, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void SSHServersPreferencesView::generateKey() {
    if (!m_manager || m_generating) return;
    // Set, and shown by refresh(), before the manager is asked: the button is disabled and the old
    // error gone while the work runs. If the answer came back within the call itself, the state
    // set in the callback would still be the last word.
    m_generating = true;
    m_keyGenError.reset();
    refresh();
    // The page can be destroyed before the answer arrives. The callback therefore holds a
    // QPointer, which turns null with the page, and returns without touching any member.
    QPointer<SSHServersPreferencesView> self(this);
    m_manager->generateNewEd25519Key(m_keyName->text(), m_keyEmail->text(), [self](SSHKeyGeneration result) {
        if (!self) return;
        self->m_generating = false;
        if (result.error) {
            // On an error the form stays open with the typed name and e-mail, so the user can
            // correct them and try again.
            self->m_keyGenError = *result.error;
        } else {
            self->m_keyName->clear();
            self->m_keyEmail->clear();
            self->m_generatorShown = false;
            self->showCopiedNotice(locDirect("Klucz ED25519 wygenerowany pomyślnie!", "ED25519 key generated!"));
        }
        // Needed in both cases, to bring back the Generate button and to show the error or hide
        // the form. The success notice set just before survives, because refresh() takes it from
        // m_notice.
        self->refresh();
    });
}
