#include "tray/NoTrayWindow.h"

#include "core/Localization.h"
#include "tray/MenuPresentation.h"
#include "tray/StatusMenuContent.h"
#include "tray/StatusPanelGeometry.h"
#include "ui/PanelWidgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

NoTrayWindow::NoTrayWindow(StatusPanelModel* state, ProjectActions* actions, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("noTrayWindow");
    setWindowTitle(QStringLiteral("Tolvane"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    m_notice = PanelWidgets::symbolLabel(QStringLiteral("info.circle"), QString(), 11, QFont::Normal,
                                         PanelWidgets::Tone::secondary, this);
    m_notice->setObjectName("noTrayNotice");
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);

    QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen ? std::max(screen->availableGeometry().height() - 120, StatusPanelGeometry::kMinimumHeight)
                                 : StatusPanelGeometry::kFallbackHeight;
    m_presentation = new MenuPresentation(this);
    QPointer<NoTrayWindow> self(this);
    m_content = new StatusMenuContent(
        state, available,
        [self](QSize size) {
            if (self) self->fit(size);
        },
        m_presentation, [] {}, actions, this);
    m_content->setFixedWidth(StatusPanelGeometry::kWidth);
    layout->addWidget(m_content, 1);
    connect(&LocalizationManager::shared(), &LocalizationManager::changed, this, [this] { applyLanguage(); });
    applyLanguage();
}

void NoTrayWindow::applyLanguage() {
    m_notice->setText(locDirect(QString::fromUtf8("Nie znaleziono zasobnika systemowego: Tolvane działa w tym oknie."),
                                QStringLiteral("No system tray was found: Tolvane runs in this window.")));
}

void NoTrayWindow::fit(QSize contentSize) {
    if (contentSize.height() <= 0) return;
    m_content->setFixedHeight(contentSize.height());
    adjustSize();
}
