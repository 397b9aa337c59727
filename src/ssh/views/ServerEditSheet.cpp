#include "ssh/views/ServerEditSheet.h"

#include "core/Localization.h"
#include "ui/PanelWidgets.h"
#include "ui/VaneStyle.h"
#include "ssh/SSHConfigFile.h"
#include "ssh/SSHManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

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

QLineEdit* field(const QString& objectName, const QString& text, const QString& placeholder) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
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
    setFixedSize(480, 490);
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
    auto* cancelTop = new QPushButton(locDirect("Anuluj", "Cancel"), this);
    cancelTop->setObjectName("cancelTopButton");
    connect(cancelTop, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancelTop);
    column->addLayout(header);
    column->addWidget(PanelWidgets::divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(0, 4, 0, 4);
    items->setSpacing(14);

    m_name = field("nameField", s.name, locDirect("np. Hetzner VPS, serwer testowy projektu", "e.g. Hetzner VPS, Project staging"));
    items->addWidget(fieldGroup(locDirect("Nazwa serwera", "Server Name"), m_name));

    auto* hostRow = new QHBoxLayout;
    hostRow->setSpacing(12);
    m_host = field("hostField", s.host, locDirect("np. 192.168.1.100 lub vps.example.com", "e.g. 192.168.1.100 or vps.example.com"));
    m_port = field("portField", adding ? QStringLiteral("22") : QString::number(s.port), QStringLiteral("22"));
    m_port->setFixedWidth(80);
    hostRow->addWidget(fieldGroup(locDirect("Host / Adres IP", "Host / IP Address"), m_host), 1);
    hostRow->addWidget(fieldGroup(QStringLiteral("Port"), m_port));
    items->addLayout(hostRow);

    auto* userRow = new QHBoxLayout;
    userRow->setSpacing(12);
    m_user = field("userField", adding ? QStringLiteral("root") : s.user, QStringLiteral("root"));
    m_environment = new QComboBox;
    m_environment->setObjectName("environmentPicker");
    m_environment->setAccessibleName(locDirect("Środowisko", "Environment"));
    // Shown worded; the stored values stay what they were.
    for (const QString& environment : environments()) m_environment->addItem(environmentText(environment), environment);
    m_environment->setCurrentIndex(int(environments().indexOf(m_environmentValue)));  // -1: none chosen
    connect(m_environment, &QComboBox::activated, this,
            [this](int index) { m_environmentValue = environments().value(index); });
    userRow->addWidget(fieldGroup(locDirect("Użytkownik", "User"), m_user), 1);
    userRow->addWidget(fieldGroup(locDirect("Środowisko", "Environment"), m_environment), 1);
    items->addLayout(userRow);

    auto* identity = new QWidget;
    auto* identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(6);
    m_identity = field("identityField", s.identityFile, locDirect("np. ~/.ssh/id_ed25519", "e.g. ~/.ssh/id_ed25519"));
    identityColumn->addWidget(m_identity);
    m_keyRow = new QWidget(identity);
    m_keyRow->setObjectName("keyPickRow");
    m_keyButtons = new QHBoxLayout(m_keyRow);
    m_keyButtons->setContentsMargins(0, 0, 0, 0);
    m_keyButtons->setSpacing(6);
    identityColumn->addWidget(m_keyRow);
    items->addWidget(fieldGroup(locDirect("Klucz tożsamości (IdentityFile)", "Identity File (IdentityFile)"), identity));

    m_notes = field("notesField", s.notes, locDirect("np. Coolify, PostgreSQL, panel klienta", "e.g. Coolify, PostgreSQL, client panel"));
    items->addWidget(fieldGroup(locDirect("Notatki (opcjonalnie)", "Notes (Optional)"), m_notes));

    m_pin = new QCheckBox(locDirect("Przypnij do panelu w zasobniku", "Pin to the tray panel"));
    m_pin->setObjectName("pinBox");
    m_pin->setChecked(adding ? true : s.isPinnedToMenu);
    items->addWidget(m_pin);
    if (adding) {
        m_append = new QCheckBox(locDirect("Zapisz także wpis w ~/.ssh/config", "Also append entry to ~/.ssh/config"));
        m_append->setObjectName("appendBox");
        m_append->setChecked(true);
        items->addWidget(m_append);
    }
    m_error = PanelWidgets::label(QString(), 11, QFont::Normal, Tone::primary, body);
    m_error->setObjectName("sheetError");
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, VaneStyle::red());
    m_error->setPalette(red);
    m_error->hide();
    items->addWidget(m_error);
    items->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addWidget(PanelWidgets::divider(this));

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* cancel = new QPushButton(locDirect("Anuluj", "Cancel"), this);
    cancel->setObjectName("cancelButton");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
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
    return SSHServer(m_initial ? m_initial->id : QUuid::createUuid(), trimSpacesAndTabs(m_name->text()),
                     trimSpacesAndTabs(m_host->text()), trimSpacesAndTabs(m_user->text()), portFromText(m_port->text()),
                     trimSpacesAndTabs(m_identity->text()), m_environmentValue, trimSpacesAndTabs(m_notes->text()), m_pin->isChecked());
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
    m_manager->appendToSSHConfigFile(server, [self, server](std::optional<QString> failure) {
        if (!self) return;
        self->m_saving = false;
        self->updateSaveEnabled();
        if (failure) return self->showError(*failure);
        if (self->m_manager) self->m_manager->addServer(server);
        self->accept();
    });
}
