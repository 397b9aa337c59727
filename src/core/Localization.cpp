/*
 * Settles whether texts are worded in Polish or English and keeps the stored choice, Qt's default
 * locale and other threads in step with the answer. Environment variables are reduced to language
 * codes, and a yes or no for Polish is resolved from them; the manager asks for it only when the
 * user's choice is System. The answer is held by the manager and, for the shared instance, also in
 * an atomic copy that serves threads other than the main one. That copy says Polish until shared()
 * has first run, so the shared manager should be made early, on the main thread.
 */
#include "core/Localization.h"

#include "core/LocalizedText.h"
#include "core/RawValueTable.h"
#include "platform/Defaults.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>
#include <atomic>
#include <memory>

namespace {
// The effective language for texts produced on any thread.
std::atomic<bool> g_isPolish{true};
// Created and reset without a lock, so it belongs to the main thread.
std::unique_ptr<LocalizationManager> g_localization;

// Without an application object there is no thread to compare with, so any calling thread counts
// as the main one.
bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// "pl_PL.UTF-8@euro" -> "pl-PL"; "C" and "POSIX" stay as they are.
QString cleanLocaleCode(QString code) {
    code = code.section('.', 0, 0).section('@', 0, 0).trimmed();
    code.replace('_', '-');
    return code;
}
}  // namespace

namespace AppLanguages {
namespace {
constexpr auto kLanguages = rawValueTable<AppLanguage>({
    {AppLanguage::System, "system"},
    {AppLanguage::Polish, "pl"},
    {AppLanguage::English, "en"},
});
}  // namespace

QString rawValue(AppLanguage language) {
    const QString raw = kLanguages.raw(language);
    return raw.isEmpty() ? QStringLiteral("pl") : raw;
}

std::optional<AppLanguage> fromRawValue(const QString& raw) { return kLanguages.parse(raw); }

QList<AppLanguage> allCases() { return kLanguages.cases(); }

QString displayName(AppLanguage language) {
    switch (language) {
    case AppLanguage::System:
        // The detected language is named in the interface language, as the English option does.
        return QString("Automatyczny (") + (SystemInfoProvider::isSystemPolish() ? "polski" : "angielski") + ")";
    case AppLanguage::Polish: return "Polski";
    case AppLanguage::English: return "English";
    }
    return {};
}

QString englishDisplayName(AppLanguage language) {
    switch (language) {
    case AppLanguage::System:
        return QString("Automatic (") + (SystemInfoProvider::isSystemPolish() ? "Polish" : "English") + ")";
    case AppLanguage::Polish: return "Polish";
    case AppLanguage::English: return "English";
    }
    return {};
}
}  // namespace AppLanguages

namespace SystemInfoProvider {
bool resolveIsPolish(const QStringList& preferredLanguages, const QString& currentLocale) {
    // List order decides: "de", "en-GB", "pl" gives false at the second entry, because "de"
    // matches neither prefix and is passed over.
    for (const QString& code : preferredLanguages) {
        const QString lower = code.toLower();
        if (lower.startsWith("pl")) return true;
        if (lower.startsWith("en")) return false;
    }
    return currentLocale.toLower().startsWith("pl");
}

QString currentLocaleIdentifier() {
    // An empty variable counts as unset. "pl_PL.UTF-8" comes back as "pl_PL": the underscore
    // stays, unlike in cleanLocaleCode.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return value.section('.', 0, 0).section('@', 0, 0);
    }
    return "C";
}

QStringList preferredLanguages() {
    QStringList result;
    for (const QString& part : qEnvironmentVariable("LANGUAGE").split(':', Qt::SkipEmptyParts)) {
        const QString code = cleanLocaleCode(part);
        if (!code.isEmpty()) result << code;
    }
    // C and POSIX name no language, so they leave the list empty; resolveIsPolish then looks at
    // the locale's own prefix and answers false.
    if (result.isEmpty()) {
        const QString code = cleanLocaleCode(currentLocaleIdentifier());
        if (!code.isEmpty() && code != "C" && code != "POSIX") result << code;
    }
    return result;
}

LocalizedText preferredLanguagesText() {
    QStringList codes = preferredLanguages();
    if (codes.isEmpty()) codes << cleanLocaleCode(currentLocaleIdentifier());
    QList<LocalizedText> parts;
    for (const QString& code : std::as_const(codes)) {
        if (code == "C" || code == "POSIX")
            parts << LocalizedText{code + " (brak ustawionego języka)", code + " (no language set)"};
        else
            parts << LocalizedText::same(code);
    }
    return LocalizedText::join(parts, QStringLiteral(", "));
}

bool isSystemPolish() { return resolveIsPolish(preferredLanguages(), currentLocaleIdentifier()); }

QString systemLanguageCode() {
    const QStringList languages = preferredLanguages();
    return languages.isEmpty() ? currentLocaleIdentifier() : languages.first();
}

QString systemLanguageDisplayName() {
    const QString code = systemLanguageCode();
    const QLocale locale(code);
    // A code that QLocale resolves to its C locale has no useful native name, so the code stands
    // in for it: "C" is shown as "C (C)".
    QString name = locale.language() == QLocale::C ? QString() : locale.nativeLanguageName();
    if (name.isEmpty()) name = code;
    return name + " (" + code + ")";
}
}  // namespace SystemInfoProvider

LocalizationManager::LocalizationManager(Defaults* defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    const QString stored =
        (m_defaults ? m_defaults->string(kLanguageKey) : std::nullopt).value_or(QStringLiteral("pl"));
    // An unknown stored value is treated like an unset one and gives Polish.
    if (stored == "system") m_selectedLanguage = AppLanguage::System;
    else if (stored == "en") m_selectedLanguage = AppLanguage::English;
    else m_selectedLanguage = AppLanguage::Polish;
    // These two strings are read once and kept, while a System choice resolves the environment
    // again at each evaluation.
    m_systemLanguageCode = SystemInfoProvider::systemLanguageCode();
    m_systemLanguageDisplayName = SystemInfoProvider::systemLanguageDisplayName();
    updateEffectiveLanguage();
    // The POSIX locale of a running process does not change, so there is no locale observer.
}

LocalizationManager::~LocalizationManager() = default;

LocalizationManager& LocalizationManager::shared() {
    if (!g_localization) {
        g_localization = std::make_unique<LocalizationManager>(Platform::current().defaults);
        // The constructor ran before g_localization pointed to the new object, so its own
        // evaluation skipped the atomic copy and the default locale. Both are brought up to date
        // here.
        g_isPolish.store(g_localization->isPolish());
        g_localization->applyDefaultLocale();
    }
    return *g_localization;
}

// References obtained from shared() dangle after this. The atomic copy keeps its last value until
// shared() runs again.
void LocalizationManager::resetShared() { g_localization.reset(); }

void LocalizationManager::applyDefaultLocale() const {
    // Numbers, sizes and dates that Qt words itself (a file chooser's dates, QLocale() in a view)
    // follow the interface language, not the machine's locale. Set from the GUI thread only.
    if (this != g_localization.get() || !onMainThread()) return;
    const QLocale wanted(m_isPolish ? QLocale::Polish : QLocale::English, m_isPolish ? QLocale::Poland : QLocale::UnitedStates);
    if (QLocale() != wanted) QLocale::setDefault(wanted);
}

void LocalizationManager::setSelectedLanguage(AppLanguage language) {
    // The choice is stored before it is evaluated, so slots run directly by the signals already
    // find it in the defaults. Choosing the current language again still writes and signals.
    m_selectedLanguage = language;
    if (m_defaults) m_defaults->setString(kLanguageKey, AppLanguages::rawValue(language));
    updateEffectiveLanguage();
}

void LocalizationManager::updateEffectiveLanguage() {
    switch (m_selectedLanguage) {
    case AppLanguage::Polish: m_isPolish = true; break;
    case AppLanguage::English: m_isPolish = false; break;
    case AppLanguage::System: m_isPolish = SystemInfoProvider::isSystemPolish(); break;
    }
    // The atomic copy and the default locale change before the signals go out, so a directly
    // connected slot that rewords its texts gets the new language. A manager other than the shared
    // one leaves both alone.
    if (this == g_localization.get()) g_isPolish.store(m_isPolish);
    applyDefaultLocale();
    emit isPolishChanged(m_isPolish);
    emit changed();
}

QString locDirect(const QString& pl, const QString& en) {
    // Only the main thread may reach shared(), which can create the manager; other threads read
    // just the atomic copy.
    if (onMainThread()) return LocalizationManager::shared().isPolish() ? pl : en;
    return g_isPolish.load() ? pl : en;
}

QString loc(const QString& pl, const QString& en) { return LocalizationManager::shared().loc(pl, en); }
QString formattingLocaleName() { return locDirect("pl_PL", "en_US"); }
