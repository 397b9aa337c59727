#include "ssh/views/ServerEditSheet.h"

#include "core/Localization.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHConfigHosts.h"
#include "ssh/SSHManager.h"
#include "ui/PanelWidgets.h"
#include "ui/PlainText.h"
#include "ui/VaneStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using PanelWidgets::Tone;

namespace {

QWidget* fieldGroup(const QString& title, QWidget* control) {
    auto* group = new QWidget;
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(PanelWidgets::label(title, 11, QFont::Medium, Tone::secondary, group));
    column->addWidget(control);
    return group;
}

QLineEdit* field(const QString& objectName, const QString& text, const QString& placeholder,
                 const QString& accessibleName) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    // A screen reader names the field by its title, which is a label of its own above it.
    edit->setAccessibleName(accessibleName);
    return edit;
}

}  // namespace

const QStringList& ServerEditSheet::environments() {
    static const QStringList list{kProductionEnvironment, "Staging", "Test", "Dev", "VPS"};
    return list;
}

qint64 ServerEditSheet::portFromText(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = trimSpacesAndTabs(text);
    if (!number.match(trimmed).hasMatch()) return 22;
    bool ok = false;
    const qint64 port = trimmed.toLongLong(&ok);
    return ok ? port : 22;
}

ServerEditSheet::ServerEditSheet(SSHManager* manager, std::optional<SSHServer> initialServer, QWidget* parent)
    : QDialog(parent), m_manager(manager), m_initial(std::move(initialServer)) {
    setObjectName("serverEditSheet");
    setModal(true);
    const bool adding = isAdding();
    const SSHServer s = m_initial.value_or(SSHServer());
    m_environmentValue = adding ? QString::fromLatin1(kProductionEnvironment) : s.environment;
    setWindowTitle(adding ? locDirect("Dodaj nowy serwer", "Add New Server") : locDirect("Edytuj serwer", "Edit Server"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    QLabel* title = PanelWidgets::label(windowTitle(), 16, QFont::Bold, Tone::primary, this);
    title->setObjectName("sheetTitle");
    header->addWidget(title);
    header->addStretch(1);
    m_cancelTop = new QPushButton(locDirect("Anuluj", "Cancel"), this);
    m_cancelTop->setObjectName("cancelTopButton");
    m_cancelTop->setAutoDefault(false);
    connect(m_cancelTop, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(m_cancelTop);
    column->addLayout(header);
    column->addWidget(PanelWidgets::divider(this));

    // The fields scroll on a screen too low for them; the options and any message below them
    // stay in sight, and the sheet opens tall enough to show every field.
    auto* scroll = m_fields = new QScrollArea(this);
    scroll->setObjectName("sheetFields");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(0, 4, 0, 4);
    items->setSpacing(14);

    const QString nameTitle = locDirect("Nazwa serwera", "Server Name");
    m_name = field("nameField", s.name,
                   locDirect("np. Hetzner VPS, serwer testowy projektu", "e.g. Hetzner VPS, Project staging"), nameTitle);
    items->addWidget(fieldGroup(nameTitle, m_name));

    auto* hostRow = new QHBoxLayout;
    hostRow->setSpacing(12);
    const QString hostTitle = locDirect("Host / Adres IP", "Host / IP Address");
    m_host = field("hostField", s.host, locDirect("np. 192.168.1.100 lub vps.example.com", "e.g. 192.168.1.100 or vps.example.com"),
                   hostTitle);
    m_port = field("portField", adding ? QStringLiteral("22") : QString::number(s.port), QStringLiteral("22"),
                   QStringLiteral("Port"));
    m_port->setFixedWidth(80);
    hostRow->addWidget(fieldGroup(hostTitle, m_host), 1);
    hostRow->addWidget(fieldGroup(QStringLiteral("Port"), m_port));
    items->addLayout(hostRow);

    auto* userRow = new QHBoxLayout;
    userRow->setSpacing(12);
    const QString userTitle = locDirect("Użytkownik", "User");
    m_user = field("userField", adding ? QStringLiteral("root") : s.user, QStringLiteral("root"), userTitle);
    m_environment = new QComboBox;
    m_environment->setObjectName("environmentPicker");
    m_environment->setAccessibleName(locDirect("Środowisko", "Environment"));
    // Shown worded; the stored values stay what they were.
    for (const QString& environment : environments()) m_environment->addItem(environmentText(environment), environment);
    m_environment->setCurrentIndex(int(environments().indexOf(m_environmentValue)));  // -1: none chosen
    connect(m_environment, &QComboBox::activated, this,
            [this](int index) { m_environmentValue = environments().value(index); });
    userRow->addWidget(fieldGroup(userTitle, m_user), 1);
    userRow->addWidget(fieldGroup(locDirect("Środowisko", "Environment"), m_environment), 1);
    items->addLayout(userRow);

    auto* identity = new QWidget;
    auto* identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(6);
    const QString identityTitle = locDirect("Klucz tożsamości (IdentityFile)", "Identity File (IdentityFile)");
    m_identity = field("identityField", s.identityFile, locDirect("np. ~/.ssh/id_ed25519", "e.g. ~/.ssh/id_ed25519"),
                       identityTitle);
    identityColumn->addWidget(m_identity);
    m_keyRow = new QWidget(identity);
    m_keyRow->setObjectName("keyPickRow");
    m_keyButtons = new QHBoxLayout(m_keyRow);
    m_keyButtons->setContentsMargins(0, 0, 0, 0);
    m_keyButtons->setSpacing(6);
    identityColumn->addWidget(m_keyRow);
    items->addWidget(fieldGroup(identityTitle, identity));

    const QString notesTitle = locDirect("Notatki (opcjonalnie)", "Notes (Optional)");
    m_notes = field("notesField", s.notes, locDirect("np. Coolify, PostgreSQL, panel klienta", "e.g. Coolify, PostgreSQL, client panel"),
                    notesTitle);
    items->addWidget(fieldGroup(notesTitle, m_notes));
    items->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // What Save writes besides the list, never scrolled out of sight.
    auto* options = new QVBoxLayout;
    options->setSpacing(10);

    m_pin = new QCheckBox(locDirect("Przypnij do panelu w zasobniku", "Pin to the tray panel"));
    m_pin->setObjectName("pinBox");
    // The box promises no place the panel has not got: past its rows a new server is left
    // unpinned, and the panel's count of the others is told.
    const bool panelRow = !manager || getsTrayPanelRow(manager->servers(), s.id);
    m_pin->setChecked(adding ? panelRow : s.isPinnedToMenu);
    options->addWidget(m_pin);
    if (!panelRow) {
        QLabel* full = PanelWidgets::label(
            locDirect("Panel w zasobniku pokazuje pierwsze 10 przypiętych serwerów; ten zostanie policzony w ostatnim "
                      "wierszu, "
                      "który otwiera tę listę.",
                      "The tray panel shows the first 10 pinned servers; it counts this one in its last row, which "
                      "opens this list."),
            11, QFont::Normal, Tone::secondary, this);
        full->setObjectName("panelFullNote");
        full->setWordWrap(true);
        options->addWidget(full);
    }
    if (adding) {
        m_append = new QCheckBox(locDirect("Zapisz także wpis w ~/.ssh/config", "Also append entry to ~/.ssh/config"));
        m_append->setObjectName("appendBox");
        m_append->setChecked(true);
        options->addWidget(m_append);
    }
    // A refusal or a failed write is read where the user pressed Save, whatever was scrolled.
    m_error = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::primary, this);
    m_error->setObjectName("sheetError");
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, VaneStyle::red());
    m_error->setPalette(red);
    m_error->hide();
    options->addWidget(m_error);
    column->addLayout(options);
    column->addWidget(PanelWidgets::divider(this));

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_cancel = new QPushButton(locDirect("Anuluj", "Cancel"), this);
    m_cancel->setObjectName("cancelButton");
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(m_cancel);
    m_save = new QPushButton(locDirect("Zapisz", "Save"), this);
    m_save->setObjectName("saveButton");
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ServerEditSheet::saveServer);
    footer->addWidget(m_save);
    column->addLayout(footer);

    connect(m_name, &QLineEdit::textChanged, this, &ServerEditSheet::updateSaveEnabled);
    connect(m_host, &QLineEdit::textChanged, this, &ServerEditSheet::updateSaveEnabled);
    if (m_manager) connect(m_manager, &SSHManager::changed, this, &ServerEditSheet::rebuildKeyButtons);
    rebuildKeyButtons();
    updateSaveEnabled();
    setMinimumWidth(480);
    m_name->setFocus();
}

void ServerEditSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (std::exchange(m_sized, true)) return;
    // Once laid out with the style's own sizes: as large as every field needs, within the screen;
    // on a lower screen the fields scroll.
    const QSize content = m_fields->widget()->sizeHint() + QSize(2 * m_fields->frameWidth(), 2 * m_fields->frameWidth());
    const QSize missing = (content - m_fields->viewport()->size()).expandedTo(QSize(0, 0));
    QSize wanted = size() + missing;
    if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableGeometry().size() * 9 / 10);
    if (wanted != size()) resize(wanted.expandedTo(size()));
}

ServerEditSheet::~ServerEditSheet() {
    // Gone before the append ended (its window closed): the file stays as it was if still possible.
    if (m_pendingAppend) m_pendingAppend->cancel();
}

void ServerEditSheet::reject() {
    // While ssh checks the new file, Cancel withdraws the append and nothing is written. Once
    // the file is being replaced it is too late: the sheet stays until the outcome is in.
    if (m_pendingAppend) {
        if (!m_pendingAppend->cancel()) {
            m_cancelTop->setEnabled(false);
            m_cancel->setEnabled(false);
            return showError(locDirect("~/.ssh/config jest już zapisywany; serwer zostanie dodany, gdy zapis się skończy.",
                                       "~/.ssh/config is being written already; the server is added when the write ends."));
        }
        m_pendingAppend.reset();
    }
    QDialog::reject();
}

void ServerEditSheet::updateSaveEnabled() {
    m_save->setEnabled(!m_saving && !trimSpacesAndTabs(m_name->text()).isEmpty() && !trimSpacesAndTabs(m_host->text()).isEmpty());
}

void ServerEditSheet::rebuildKeyButtons() {
    PanelWidgets::clearLayout(m_keyButtons);
    const QList<SSHKeyInfo> keys = m_manager ? m_manager->keys() : QList<SSHKeyInfo>();
    m_keyRow->setVisible(!keys.isEmpty());
    if (keys.isEmpty()) return;
    m_keyButtons->addWidget(PanelWidgets::label(locDirect("Wybierz z ~/.ssh:", "Pick from ~/.ssh:"), 10, QFont::Normal,
                                                Tone::secondary, m_keyRow));
    for (const SSHKeyInfo& key : keys.mid(0, 4)) {
        QToolButton* button = PanelWidgets::textButton(key.filename, 10, m_keyRow);
        button->setObjectName("keyPickButton");
        // A long name loses its middle, so four keys never widen the sheet past the screen.
        button->setText(PlainText::buttonText(button->fontMetrics().elidedText(key.filename, Qt::ElideMiddle, 160)));
        PanelWidgets::setPlainToolTip(button, key.filename);
        button->setAccessibleName(key.filename);
        QPalette accent = button->palette();
        accent.setColor(QPalette::ButtonText, VaneStyle::accent(accent));
        button->setPalette(accent);
        const QString path = key.privateKeyPath;
        connect(button, &QToolButton::clicked, this, [this, path] { m_identity->setText(path); });
        m_keyButtons->addWidget(button);
    }
    m_keyButtons->addStretch(1);
}

SSHServer ServerEditSheet::record() const {
    SSHServer server(m_initial ? m_initial->id : QUuid::createUuid(), trimSpacesAndTabs(m_name->text()),
                     trimSpacesAndTabs(m_host->text()), trimSpacesAndTabs(m_user->text()), portFromText(m_port->text()),
                     trimSpacesAndTabs(m_identity->text()), m_environmentValue, trimSpacesAndTabs(m_notes->text()), m_pin->isChecked());
    if (m_initial) {
        // Keys this version does not edit stay as they were, and so does what the file gave it.
        server.extra = m_initial->extra;
        server.fileValues = m_initial->fileValues;
    }
    return server;
}

void ServerEditSheet::showError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ServerEditSheet::saveServer() {
    if (!m_manager || m_saving || !m_save->isEnabled()) return;
    const SSHServer server = record();
    const bool append = isAdding() && m_append->isChecked();
    const std::optional<QString> error =
        append ? SSHConfigFile::validationError(server) : SSHConfigFile::storageError(server);
    if (error) return showError(*error);
    showError(QString());
    if (!isAdding()) {
        m_manager->updateServer(server);
        accept();
        return;
    }
    if (!append) {
        m_manager->addServer(server);
        accept();
        return;
    }
    // The server joins the list once its block is in ~/.ssh/config, so a refusal leaves nothing half done.
    m_saving = true;
    updateSaveEnabled();
    QPointer<ServerEditSheet> self(this);
    QPointer<SSHManager> manager = m_manager;
    std::shared_ptr<SSHConfigAppend> pending =
        m_manager->appendToSSHConfigFile(server, [self, manager, server](std::optional<QString> failure) {
            // Written is listed, also when the sheet went meanwhile: the file and the list agree. Its
            // values are now what the file gives its alias, which Connect goes through.
            if (!failure && manager) {
                SSHServer written = server;
                SSHConfigHosts::noteFileValues(written);
                manager->addServer(written);
            }
            if (!self) return;
            self->m_pendingAppend.reset();
            self->m_saving = false;
            self->m_cancelTop->setEnabled(true);
            self->m_cancel->setEnabled(true);
            self->updateSaveEnabled();
            if (failure) return self->showError(*failure);
            self->accept();
        });
    if (m_saving) m_pendingAppend = std::move(pending);  // not when it ended at once
}
