/*
 * Reads Qt's Polish catalogue in the background and then keeps the translator's installed state in
 * step with the interface language. Both the end of the read and later language changes go through
 * apply, which compares the wanted state with m_installed and acts only on a difference.
 */
#include "core/QtTranslations.h"

#include "core/Background.h"
#include "core/Localization.h"
#include "platform/LogCategories.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>

namespace {
// Qt's Polish catalogue is about 160 KiB.
constexpr qint64 kQtCatalogueCap = 8 * 1024 * 1024;
}  // namespace

QtTranslations::QtTranslations(LocalizationManager& localization, const QString& directory, QObject* parent)
    : QObject(parent) {
    connect(&localization, &LocalizationManager::isPolishChanged, this, [this](bool polish) {
        // A change that comes before the read ends is skipped here; the read's callback applies
        // the language current by then.
        if (m_read) apply(polish);
    });
    const QString path = directory + QLatin1Char('/') + QLatin1String(kPolishCatalogue);
    // The manager may be destroyed while the read runs; the pointer is then null, and the language
    // step is skipped while ready is still emitted.
    const QPointer<LocalizationManager> language(&localization);
    inBackground(
        this, [path] { return RegularFile::read(path, kQtCatalogueCap); },
        [this, language, path](const RegularFile::Read& read) {
            m_read = true;
            if (read.ok()) {
                m_catalogue = read.bytes;
                // Loads from the member, since the read result does not outlive the callback.
                m_loaded = m_translator.load(reinterpret_cast<const uchar*>(m_catalogue.constData()),
                                             int(m_catalogue.size()));
            }
            if (!m_loaded)
                qCWarning(lcCore) << "Qt's Polish texts not loaded from" << path << read.error
                                  << "(file choosers and message boxes stay in English)";
            if (language) apply(language->isPolish());
            emit ready();
        });
}

QtTranslations::~QtTranslations() {
    if (m_installed) QCoreApplication::removeTranslator(&m_translator);
}

QString QtTranslations::defaultDirectory() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

void QtTranslations::apply(bool polish) {
    const bool install = polish && m_loaded;
    // Stops a second "Polish" from installing the translator twice.
    if (install == m_installed) return;
    // Keeps Qt's answer, so a refused installation is tried again at the next apply.
    if (install) m_installed = QCoreApplication::installTranslator(&m_translator);
    else {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
}
