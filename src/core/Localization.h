#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Defaults;
struct LocalizedText;

// The user's language choice, stored under "Tolvane.appLanguage".
enum class AppLanguage { System, Polish, English };

namespace AppLanguages {
QString rawValue(AppLanguage language);          // "system", "pl", "en"
std::optional<AppLanguage> fromRawValue(const QString& raw);
QList<AppLanguage> allCases();
QString displayName(AppLanguage language);        // Polish name, e.g. "Automatyczny (polski)"
QString englishDisplayName(AppLanguage language); // English name, e.g. "Automatic (Polish)"
}  // namespace AppLanguages

// The system's language, read from the POSIX locale environment.
namespace SystemInfoProvider {
// Polish when the first code that starts with "pl" or "en" starts with "pl"; when none decides,
// Polish when the current locale starts with "pl".
bool resolveIsPolish(const QStringList& preferredLanguages, const QString& currentLocale);
// LANGUAGE's list when set, else the locale of LC_ALL, LC_MESSAGES or LANG; without encoding.
QStringList preferredLanguages();
// The same list as shown to the user; C and POSIX, also when they are all the locale gives, keep
// their own names with "(no language set)" after them: "C (no language set)", "POSIX (no language set)".
LocalizedText preferredLanguagesText();
QString currentLocaleIdentifier();
bool isSystemPolish();
QString systemLanguageCode();
QString systemLanguageDisplayName();
}  // namespace SystemInfoProvider

// The effective interface language. One process-wide instance; main thread only.
class LocalizationManager : public QObject {
    Q_OBJECT
public:
    explicit LocalizationManager(Defaults* defaults, QObject* parent = nullptr);
    ~LocalizationManager() override;

    // Made on first use from the installed platform's defaults.
    static LocalizationManager& shared();
    // Drops the shared instance so the next shared() reads the defaults again (tests).
    static void resetShared();

    AppLanguage selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(AppLanguage language);
    void setLanguage(AppLanguage language) { setSelectedLanguage(language); }

    bool isPolish() const { return m_isPolish; }
    QString systemLanguageCode() const { return m_systemLanguageCode; }
    QString systemLanguageDisplayName() const { return m_systemLanguageDisplayName; }

    QString loc(const QString& pl, const QString& en) const { return m_isPolish ? pl : en; }

    static constexpr const char* kLanguageKey = "Tolvane.appLanguage";

signals:
    void isPolishChanged(bool isPolish);  // sent on every evaluation, also when unchanged
    void changed();

private:
    void updateEffectiveLanguage();
    void applyDefaultLocale() const;

    Defaults* m_defaults;
    AppLanguage m_selectedLanguage = AppLanguage::Polish;
    bool m_isPolish = true;
    QString m_systemLanguageCode;
    QString m_systemLanguageDisplayName;
};

// The text of the effective language. Safe from any thread: off the main thread it follows the
// user's choice as last evaluated on the main thread.
QString locDirect(const QString& pl, const QString& en);
// Main-thread variants.
QString loc(const QString& pl, const QString& en);
// The locale for dates and numbers: pl_PL for Polish, en_US otherwise.
QString formattingLocaleName();
