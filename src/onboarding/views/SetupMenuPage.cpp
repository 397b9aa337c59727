/*
 * Builds the menu setup page: a column of switches and live lists beside a preview of the
 * resulting panel. Switches write to the model's working choices, while the project, server and
 * account lists work on the live managers the model hands out. The model's changed signal drives
 * both halves: each list throws its rows away and fills itself again, and the preview takes a
 * fresh input. The preview also listens to the managers directly. The page itself decides from its
 * width whether the two columns stand side by side or stacked.
 */
#include "onboarding/views/SetupMenuPage.h"

#include "agents/AIAgentMonitor.h"
#include "core/Localization.h"
#include "onboarding/MenuPreviewModel.h"
#include "onboarding/views/OnboardingKit.h"
#include "onboarding/views/OnboardingMenuPreview.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/views/OnboardingRows.h"
#include "ui/AccessibleControls.h"
#include "ui/PlainText.h"
#include "onboarding/views/SetupAgentsPage.h"
#include "projects/ProjectHub.h"
#include "ssh/SSHManager.h"
#include "ssh/views/RowsInView.h"
#include "ssh/views/ServerEditSheet.h"
#include "system/power/BatteryVane.h"
#include "ui/SymbolIcons.h"
#include "ui/VaneStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace OnboardingRows;

namespace {


// Makes a switch without a detail text for one flag of choices().menu. The member pointer is
// captured by value, so one function serves every flag, and the same pointer is used for reading
// and writing, which keeps a row from showing one flag and changing another.
OptionRow* menuRow(OnboardingModel& model, const char* pl, const char* en, bool MiniMenuConfiguration::*field) {
    return new OptionRow(model, text(pl, en), {},
                         {[&model, field] { return model.choices().menu.*field; },
                          [&model, field](bool on) { model.edit([field, on](OnboardingChoices& c) { c.menu.*field = on; }); }});
}

// A list that is drawn again from the live managers whenever the model reports a change.
class LiveList : public QWidget {
public:
    // Sets up an empty box and does not call fill(): during this constructor the derived part does
    // not exist yet, so the pure virtual call could not reach it. Each derived constructor
    // therefore calls fill() itself once its own members are ready, and a new subclass must do the
    // same.
    LiveList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : QWidget(parent), m_model(model), m_actions(actions) {
        m_box = new QVBoxLayout(this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(0);
        // Queued: a row's own button may be what changed the list.
        QObject::connect(&model, &OnboardingModel::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

protected:
    virtual void fill() = 0;
    // Empties the box and lets the subclass fill it again. takeAt() hands over the layout item,
    // which must be deleted here, but not the widget inside it. The widgets go through
    // deleteLater(), so they still exist, outside the layout, while fill() runs. Only direct
    // widgets are handled, so fill() must not put nested layouts straight into the box.
    void rebuild() {
        QLayoutItem* item;
        while ((item = m_box->takeAt(0))) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        fill();
    }
    // One item row: title and detail at the leading edge, then badge and trailing controls.
    QHBoxLayout* itemRow(const QString& name, const QString& title, const QString& detail) {
        // The divider belongs to the row below it, so each item takes two places in the box.
        // place() relies on the divider being passed first.
        place(divider(this));
        auto* row = new QWidget(this);
        row->setObjectName(name);
        auto* rb = new QHBoxLayout(row);
        rb->setContentsMargins(14, 8, 14, 8);
        rb->setSpacing(12);
        auto* names = new QVBoxLayout();
        names->setSpacing(2);
        QLabel* t = wrapped(title, 10, false, row);
        // Names and details stay on one line.
        t->setWordWrap(false);
        QLabel* d = wrapped(detail, 8.5, true, row);
        d->setWordWrap(false);
        names->addWidget(t);
        names->addWidget(d);
        rb->addLayout(names, 1);
        place(row);
        // Callers append their badge or buttons to this layout, after the stretching names column.
        // Its parentWidget() is the row itself, which serverRow() uses to remember the last row.
        return rb;
    }
    // At the end, or where rows are being added to a list already built (m_insertAt).
    void place(QWidget* widget) {
        if (m_insertAt < 0) return m_box->addWidget(widget);
        // The index moves on with each widget, so a divider and its row land in order. With 16
        // servers shown, the rows fill places 0 to 31 and the index starts at 32: the next divider
        // takes 32, its row 33, and the add row's own two widgets are pushed down each time.
        m_box->insertWidget(m_insertAt++, widget);
    }
    // Read with the item it removes: every row has one.
    QPushButton* removeButton(QHBoxLayout* row, const QString& item) {
        QPushButton* remove = button(QStringLiteral("−"), false);
        remove->setToolTip(locDirect("Usuń", "Remove"));
        remove->setAccessibleName(locDirect("Usuń: %1", "Remove: %1").arg(item));
        row->addWidget(remove);
        return remove;
    }
    QPushButton* addRow(const QString& name, const QString& title) {
        // Goes to the end of the box without place(), so it belongs in fill(), after the item
        // rows, and not in an insertion of more rows.
        m_box->addWidget(divider(this));
        QPushButton* add = button(QStringLiteral("+  ") + title, false, this);
        add->setObjectName(name);
        add->setAccessibleName(title);  // the "+" is a picture, not a word to read
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; }"));
        m_box->addWidget(add);
        return add;
    }
    bool confirm(const MenuRemoval& removal) {
        // Without a confirm callback the answer is no, so the removal does not go ahead.
        return m_actions.confirm && m_actions.confirm(removal.title(), removal.message());
    }

    OnboardingModel& m_model;
    // Held by value, so the list's later clicks do not depend on the caller's object staying
    // alive. The model above is a reference and has to outlive the list.
    OnboardingPages::Actions m_actions;
    QVBoxLayout* m_box = nullptr;
    int m_insertAt = -1;
};

class ProjectList : public LiveList {
public:
    ProjectList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : LiveList(model, actions, parent) {
        fill();
    }

private:
    void fill() override {
        ProjectHub* hub = m_model.projects();
        // With no hub the list stays empty, without an add row, since that row's click needs the
        // hub.
        if (!hub) return;
        for (const Project& project : hub->projects()) {
            QHBoxLayout* row = itemRow(QStringLiteral("project"), project.name, tilde(project.path));
            // A running project shows a badge in place of the remove button, so it cannot be
            // removed from this list until it has stopped and the list has been rebuilt.
            if (project.isRunning) {
                row->addWidget(wrapped(locDirect("działa", "running"), 8.5, true));
                continue;
            }
            // Carries its own id and name into the click handler, because the loop's project
            // reference is gone by the time the button is pressed.
            const MenuRemoval removal{MenuRemoval::Kind::project, project.id, project.name};
            QObject::connect(removeButton(row, project.name), &QPushButton::clicked, this,
                             [this, removal] {
                                 if (confirm(removal)) m_model.confirmRemoval(removal);
                             });
        }
        QObject::connect(addRow(QStringLiteral("addProject"), locDirect("Dodaj projekt…", "Add project…")),
                         &QPushButton::clicked, this, [hub] { hub->chooseAndAddProject(); });
    }
};

// The rows come as the list is scrolled toward them, a batch at a time: an import pins thousands of
// hosts, and every change of the model built a row for each of them.
class ServerList : public LiveList {
public:
    static constexpr int kRowsPerBatch = 16;

    ServerList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : LiveList(model, actions, parent), m_rowsInView(new RowsInView(this, [this] { more(); })) {
        // Runs after m_rowsInView is initialised, which fill() needs for its last call.
        fill();
    }

private:
    void fill() override {
        SSHManager* ssh = m_model.ssh();
        if (!ssh) return;
        const QList<SSHServer> servers = ssh->servers();
        // Keeps as many rows as had been scrolled into being, so a rebuild does not shrink the
        // list under the user. With 40 servers the first fill shows 16; after one more batch a
        // rebuild shows 32. If the servers drop to 20 the count becomes 20, and with none it is 0.
        m_shown = std::min(std::max<qsizetype>(m_shown, kRowsPerBatch), servers.size());
        // Must be cleared by hand: the old row is only waiting for deleteLater(), so the QPointer
        // has not become null yet. With no servers left, more() would otherwise measure a row that
        // is no longer in the box.
        m_lastRow = nullptr;
        for (qsizetype i = 0; i < m_shown; ++i) serverRow(ssh, servers[i]);
        QObject::connect(addRow(QStringLiteral("addServer"), locDirect("Dodaj serwer…", "Add server…")),
                         &QPushButton::clicked, this, [this, ssh] {
                             // Opened without blocking and deleted on close, so the click handler
                             // returns at once. std::nullopt is passed in place of an existing
                             // server.
                             auto* sheet = new ServerEditSheet(ssh, std::nullopt, window());
                             sheet->setAttribute(Qt::WA_DeleteOnClose);
                             sheet->open();
                         });
        m_rowsInView->schedule();
    }
    // The next batch, above the add row, once the last row shown comes near the visible part.
    void more() {
        SSHManager* ssh = m_model.ssh();
        // An empty list has no last row, so it stops here too.
        if (!ssh || !m_lastRow || !m_rowsInView->isNear(m_lastRow)) return;
        const QList<SSHServer> servers = ssh->servers();
        // The place just after the last row, and so before the add row's divider. While this is
        // set, itemRow() inserts instead of appending.
        m_insertAt = m_box->indexOf(m_lastRow) + 1;
        // The limit is worked out once, while m_shown moves on with every row. With 40 servers and
        // 32 shown it is 40, so 8 rows are added. When everything is shown, or the list has become
        // shorter, the loop does not run.
        for (const qsizetype end = std::min(servers.size(), m_shown + kRowsPerBatch); m_shown < end; ++m_shown)
            serverRow(ssh, servers[m_shown]);
        // Back to appending; a leftover index would make the next fill() insert its rows at a
        // stale position.
        m_insertAt = -1;
    }
    void serverRow(SSHManager* ssh, const SSHServer& server) {
        QHBoxLayout* row = itemRow(QStringLiteral("server"), server.name, server.user + '@' + server.host);
        m_lastRow = row->parentWidget();
        auto* pin = new QCheckBox();
        // Set before toggled is connected, so showing the stored state does not write it back to
        // the manager.
        pin->setChecked(server.isPinnedToMenu);
        pin->setToolTip(locDirect("Przypnij do menu", "Pin to the menu"));
        pin->setAccessibleName(locDirect("Przypnij do menu", "Pin to the menu") + QStringLiteral(": ") + server.name);
        row->addWidget(pin);
        // Holds the server by value, as the reference passed in does not outlive the call. Only
        // the pin flag differs in the record given to updateServer().
        QObject::connect(pin, &QCheckBox::toggled, this, [ssh, server](bool on) {
            SSHServer copy = server;
            copy.isPinnedToMenu = on;
            ssh->updateServer(copy);
        });
        const MenuRemoval removal{MenuRemoval::Kind::server, server.id, server.name};
        QObject::connect(removeButton(row, server.name), &QPushButton::clicked, this, [this, removal] {
            if (confirm(removal)) m_model.confirmRemoval(removal);
        });
    }

    RowsInView* m_rowsInView;
    qsizetype m_shown = 0;
    QPointer<QWidget> m_lastRow;
};

class MenuAgentList : public LiveList {
public:
    MenuAgentList(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
        : LiveList(model, actions, parent) {
        fill();
    }

private:
    void fill() override {
        AIAgentMonitor* agents = m_model.agents();
        m_box->addWidget(divider(this));
        auto* chips = new QWidget(this);
        auto* cb = new QHBoxLayout(chips);
        cb->setContentsMargins(14, 11, 14, 11);
        cb->setSpacing(8);
        for (AIAgentKind kind : AIAgentKinds::allCases()) {
            // Without a monitor no kind counts as installed, so the chips are all drawn disabled
            // and unchecked. A kind chosen in the model but not installed is also drawn unchecked,
            // though the choice itself is left as it is.
            const bool installed = agents && agents->installedKinds().contains(kind);
            const bool selected = installed && m_model.choices().aiKinds.contains(kind);
            QPushButton* chip = button(AIAgentKinds::displayName(kind) + (selected ? QStringLiteral("  ✓") : QStringLiteral("  +")),
                                       false, chips);
            chip->setObjectName(QStringLiteral("chip-") + AIAgentKinds::rawValue(kind));
            chip->setAccessibleName(AIAgentKinds::displayName(kind));  // chosen or not is its checked state
            chip->setCheckable(true);
            // Comes before the connection below: toggleChip() flips the model's choice, so a
            // signal from this first setting would undo what the chip is meant to show.
            chip->setChecked(selected);
            chip->setEnabled(installed);
            chip->setToolTip(installed ? AIAgentKinds::displayName(kind)
                                       : locDirect("Nie wykryto na tym komputerze.", "Not found on this computer."));
            // Its state, not the click: assistive technology toggles it without one.
            QObject::connect(chip, &QPushButton::toggled, this, [this, kind] { m_model.toggleChip(kind); });
            cb->addWidget(chip);
        }
        cb->addStretch(1);
        m_box->addWidget(chips);
        if (agents) {
            // The configuration stores the hidden accounts, so the checkbox is the reverse of it:
            // an id in this list gives an unchecked box, and any other account, a new one
            // included, starts checked.
            const QStringList hidden = agents->configuration().hiddenAccounts;
            for (const AgentAccount& account : agents->allAccounts()) {
                // Follows the model's chosen kinds, so unchecking a chip also takes that kind's
                // accounts out of the list at the next rebuild.
                if (!m_model.choices().aiKinds.contains(account.kind)) continue;
                QHBoxLayout* row = itemRow(QStringLiteral("account"), account.defaultName, tilde(account.basePath));
                auto* visible = new QCheckBox();
                visible->setChecked(!hidden.contains(account.id));
                visible->setToolTip(locDirect("Pokaż w menu", "Show in the menu"));
                visible->setAccessibleName(locDirect("Pokaż w menu", "Show in the menu") + QStringLiteral(": ") +
                                           account.defaultName);
                row->addWidget(visible);
                const QString id = account.id;
                QObject::connect(visible, &QCheckBox::toggled, this, [agents, id](bool on) { agents->setAccount(id, on); });
                // Accounts that were not added by the user get the checkbox but no remove button.
                if (account.isUserAdded) {
                    const AgentAccount copy = account;
                    QObject::connect(removeButton(row, account.defaultName), &QPushButton::clicked, this,
                                     [agents, copy] {
                                         agents->removeAccount(copy);
                                         agents->refreshInstalledKinds();
                                     });
                }
            }
        }
        m_box->addWidget(divider(this));
        auto* add = new QToolButton(this);
        add->setText(QStringLiteral("+  ") + locDirect("Dodaj konto…", "Add account…"));
        add->setObjectName(QStringLiteral("menuAddAccount"));
        add->setAccessibleName(locDirect("Dodaj konto…", "Add account…"));
        add->setPopupMode(QToolButton::InstantPopup);
        add->setAutoRaise(true);
        // The button is its parent because setMenu() does not take ownership; this way the menu
        // goes when a rebuild deletes the button.
        auto* menu = new QMenu(add);
        // Offers every kind, installed or not, unlike the chips above, so an account folder can be
        // chosen for a kind that was not found.
        for (AIAgentKind kind : AIAgentKinds::allCases())
            menu->addAction(AIAgentKinds::displayName(kind), this, [this, kind] { SetupAgentsPage::chooseAccount(m_model, m_actions, kind); });
        add->setMenu(menu);
        AccessibleControls::markOpensMenu(add);  // a reader's press and menu action open it too
        auto* holder = new QWidget(this);
        auto* hb = new QHBoxLayout(holder);
        hb->setContentsMargins(14, 10, 14, 10);
        hb->addWidget(add);
        hb->addStretch(1);
        m_box->addWidget(holder);
        // Read from the model on each fill, so the message stays through rebuilds for as long as
        // the model keeps it and goes with the first rebuild after it is cleared.
        if (const std::optional<QString> error = m_model.accountError()) {
            m_box->addWidget(divider(this));
            QLabel* label = wrapped(*error, 9, true, this);
            label->setContentsMargins(14, 9, 14, 9);
            m_box->addWidget(label);
        }
    }
};

constexpr int kMenuColumnSpacing = 20;

// The live preview of the panel beside the menu page's choices, with its caption.
QWidget* menuPreviewColumn(OnboardingModel& model, Clock* clock, QWidget* parent) {
    QWidget* right = column(parent, 10);
    // Created without a parent; adding it to the holder's layout below makes the holder its owner.
    auto* preview = new OnboardingMenuPreview(nullptr, clock);
    preview->setObjectName(QStringLiteral("menuPreview"));
    auto* holder = new QWidget;
    auto* pad = new QVBoxLayout(holder);
    pad->setContentsMargins(20, 20, 20, 20);
    pad->addWidget(preview, 0, Qt::AlignHCenter);
    auto* stage = new OnboardingStage(std::nullopt, false, holder, right);
    stage->setFixedWidth(300);
    // The cast is unchecked, here and below, so column() has to keep giving its widget a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(right->layout())->addWidget(stage, 0, Qt::AlignHCenter);
    auto* caption = new QWidget(right);
    auto* line = new QHBoxLayout(caption);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    QLabel* eye = PlainText::label(QString(), caption);
    eye->setPixmap(SymbolIcons::pixmap(QStringLiteral("eye"), 12, VaneStyle::secondary(caption->palette()),
                                       caption->devicePixelRatioF()));
    line->addWidget(eye);
    QLabel* captionText = wrapped(locDirect("Podgląd na żywo", "Live preview"), 8.5, true, caption);
    captionText->setWordWrap(false);
    line->addWidget(captionText);
    static_cast<QVBoxLayout*>(right->layout())->addWidget(caption, 0, Qt::AlignHCenter);
    // The agents' rings are the one part with nothing live to show: they say so.
    QLabel* sampleNote =
        wrapped(locDirect("Użycie agentów jest przykładowe", "Agent usage is a sample"), 8.5, true, right);
    sampleNote->setObjectName(QStringLiteral("agentsSampleNote"));
    sampleNote->setWordWrap(false);  // one short line; wrapped, the centred label got one line's height
    static_cast<QVBoxLayout*>(right->layout())->addWidget(sampleNote, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(right->layout())->addStretch(1);

    // Rebuilt from the working copies and the live engines on every change of either.
    auto refresh = [preview, sampleNote, &model] {
        MenuPreviewInput input = MenuPreview::input(model);
        // Asked before the input is moved into the preview on the next line, since a moved-from
        // list can no longer be relied on. The note is hidden when the preview has no agent kinds.
        sampleNote->setVisible(!input.agentKinds.isEmpty());
        preview->setInput(std::move(input));
    };
    // Called once by hand so the preview is filled before any signal arrives. The connections use
    // the preview as context and end with it.
    refresh();
    QObject::connect(&model, &OnboardingModel::changed, preview, refresh);
    // Each manager may be absent; the preview then follows the model and whichever managers exist.
    if (model.ssh()) QObject::connect(model.ssh(), &SSHManager::changed, preview, refresh);
    if (model.agents()) QObject::connect(model.agents(), &AIAgentMonitor::changed, preview, refresh);
    if (model.projects()) QObject::connect(model.projects(), &ProjectBoard::changed, preview, refresh);
    if (model.batteryVane()) {
        QObject::connect(model.batteryVane(), &BatteryVane::changed, preview, refresh);
        model.batteryVane()->holdFiguresWhileShown(preview);  // its gauges show the live figures
    }
    return right;
}

QWidget* menuChoices(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent) {
    QWidget* page = column(parent, 14);
    add(page, sectionLabel(QStringLiteral("Panel"), page));
    auto* panel = new Group(page);
    panel->addRow(gaugesRow(model, "Pierścienie CPU, pamięci i dysku", "CPU, memory and disk rings", {}));
    panel->addRow(menuRow(model, "Zarządzanie oknami", "Window management", &MiniMenuConfiguration::windowManagement));
    panel->addRow(menuRow(model, "Historia schowka", "Clipboard history", &MiniMenuConfiguration::clipboardHistory));
    panel->addRow(menuRow(model, "Ochrona przed Ctrl+Q", "Ctrl+Q protection", &MiniMenuConfiguration::quitProtection));
    panel->addRow(menuRow(model, "Nie usypiaj", "Keep awake", &MiniMenuConfiguration::keepAwake));
    panel->addRow(menuRow(model, "Czyszczenie klawiatury", "Keyboard cleaning", &MiniMenuConfiguration::keyboardCleaning));
    panel->addRow(menuRow(model, "Przyciemnianie ekranów", "Screen dimming", &MiniMenuConfiguration::screenDimming));
    add(page, panel);

    add(page, sectionLabel(QStringLiteral("Localhost"), page));
    auto* localhost = new Group(page);
    localhost->addRow(new OptionRow(model, text("Karta Localhost", "Localhost card"),
                                    text("Uruchamiaj i zatrzymuj projekty z menu. Dodawaj tylko zaufane foldery.",
                                         "Start and stop projects from the menu. Add only folders you trust."),
                                    {[&model] { return model.choices().menu.localhost; },
                                     [&model](bool on) { model.edit([on](OnboardingChoices& c) { c.menu.localhost = on; }); }}));
    // Goes into the group's box under the card's switch and is added whatever the switch says, so
    // projects can be managed while the card is off. The agent and server lists below do the same.
    localhost->box()->addWidget(new ProjectList(model, actions, localhost));
    add(page, localhost);

    add(page, sectionLabel(locDirect("Agenci AI", "AI agents"), page));
    auto* agents = new Group(page);
    agents->addRow(new OptionRow(
        model, text("Karta limitów AI", "AI usage card"),
        text("Ringi limitów pod kartą Localhost. Włącza obserwowanie agentów.",
             "Usage rings below the Localhost card. Turns on agent watching."),
        {[&model] { return model.choices().aiEnabled && model.choices().aiInMenu; },
         [&model](bool on) {
             model.edit([on](OnboardingChoices& c) {
                 c.aiInMenu = on;
                 if (on) c.aiEnabled = true;
             });
         }}));
    agents->box()->addWidget(new MenuAgentList(model, actions, agents));
    add(page, agents);

    add(page, sectionLabel(locDirect("Serwery VPS", "VPS servers"), page));
    auto* servers = new Group(page);
    servers->addRow(new OptionRow(model, text("Karta serwerów", "Servers card"),
                                  text("Połączenie z VPS jednym kliknięciem. Hasła i klucze zostają w ~/.ssh.",
                                       "Connect to a VPS in one click. Passwords and keys stay in ~/.ssh."),
                                  {[&model] { return model.choices().menu.sshServers; },
                                   [&model](bool on) { model.edit([on](OnboardingChoices& c) { c.menu.sshServers = on; }); }}));
    servers->box()->addWidget(new ServerList(model, actions, servers));
    add(page, servers);

    add(page, sectionLabel(locDirect("Wygląd", "Look"), page));
    auto* look = new Group(page);
    look->addRow(choiceRow(model, "Styl szkła", "Glass style",
                           text("Szklany wygląd tam, gdzie pulpit go obsługuje; tu matowy. Ten przewodnik zmienia się od razu.",
                                "Glass look where the desktop supports it; matte here. This tour updates right away."),
                           &OnboardingChoices::glass));
    add(page, look);
    return page;
}

}  // namespace

SetupMenuPage::SetupMenuPage(OnboardingModel& model, const OnboardingPages::Actions& actions, QWidget* parent)
    : QWidget(parent) {
    QWidget* page = this;
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, page);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kMenuColumnSpacing);
    // The page's minimum is its own (minimumSizeHint), not the side-by-side layout's.
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    m_choices = menuChoices(model, actions, page);
    m_preview = menuPreviewColumn(model, actions.demoClock, page);
    // The choices take the spare width through the stretch of 1, while the preview keeps its own.
    m_row->addWidget(m_choices, 1, Qt::AlignTop);
    m_row->addWidget(m_preview, 0, Qt::AlignTop);
}

// Gives the width needed when stacked, the wider of the two columns, even while they stand side by
// side. With columns of 420 and 300 that is 420; the row layout's own 740 would keep a parent that
// respects it from ever getting narrow enough to stack them. The height is the layout's for its
// present direction.
QSize SetupMenuPage::minimumSizeHint() const {
    const QSize sideBySide = m_row->minimumSize();
    return {std::max(m_choices->minimumSizeHint().width(), m_preview->minimumSizeHint().width()), sideBySide.height()};
}

// Chooses the direction from the available width. For columns of 420 and 300 with the spacing of
// 20 the limit is 740: at 740 they stand side by side, at 739 they stack. The sum is made from the
// columns' own hints, because the layout's minimum width changes with its direction.
void SetupMenuPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int sideBySide = m_choices->minimumSizeHint().width() + kMenuColumnSpacing + m_preview->minimumSizeHint().width();
    const auto direction = width() >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Most resizes stay on one side of the limit, and stopping here spares them a new layout pass
    // and a geometry update.
    if (m_row->direction() == direction) return;
    m_row->setDirection(direction);
    // The preview is held to the top beside the choices, but centred across the page when it
    // stands below them.
    m_row->setAlignment(m_preview, direction == QBoxLayout::LeftToRight ? Qt::AlignTop : Qt::AlignHCenter);
    // The minimum height has just changed, from the taller column to both heights plus the spacing
    // or back, so the parent layout must ask for the hint again.
    updateGeometry();
}
