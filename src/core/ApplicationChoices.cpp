/*
 * Builds what an application picker shows for a role and works out which application the settings
 * choose. readApplicationChoices() asks the directory for the desktop's default and the installed
 * entries, and applicationChoices() filters and sorts them. pickerItems() then puts the system
 * default first and makes sure the stored choice, such as one from chosenBrowser() or
 * chosenTerminal(), has a line. An empty id in a stored choice stands for the system's default.
 */
#include "core/ApplicationChoices.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "core/VaneSettings.h"

#include <QSet>
#include <algorithm>

namespace {

// Browsers every Linux user knows, offered whatever categories their entries give.
const QSet<QString>& wellKnownBrowsers() {
    // Compared exactly, case included, with an entry's whole id.
    static const QSet<QString> ids = {"firefox-esr.desktop", "firefox.desktop", "org.mozilla.firefox.desktop",
                                      "chromium.desktop", "org.chromium.Chromium.desktop"};
    return ids;
}

QStringList defaultTypes(ApplicationRole role) {
    switch (role) {
    case ApplicationRole::browser: return {"x-scheme-handler/https", "x-scheme-handler/http"};
    case ApplicationRole::editor: return {"text/plain"};
    case ApplicationRole::terminal: return {};  // the desktop keeps no default terminal by MIME type
    }
    return {};
}

}  // namespace

bool fitsRole(ApplicationRole role, const InstalledApplication& application) {
    const QStringList& c = application.categories;
    switch (role) {
    case ApplicationRole::browser: return c.contains(QLatin1String("WebBrowser"));
    case ApplicationRole::editor:
        return c.contains(QLatin1String("TextEditor")) ||
               (c.contains(QLatin1String("IDE")) && c.contains(QLatin1String("Development")));
    case ApplicationRole::terminal: return c.contains(QLatin1String("TerminalEmulator"));
    }
    return false;
}

ApplicationChoices applicationChoices(ApplicationRole role, const QList<InstalledApplication>& installed,
                                      const QString& systemDefaultId) {
    ApplicationChoices choices;
    for (const InstalledApplication& app : installed) {
        const bool wanted = fitsRole(role, app) || app.id == systemDefaultId ||
                            (role == ApplicationRole::browser && wellKnownBrowsers().contains(app.id));
        // The terminal test outranks the others: a text editor that runs in a terminal is skipped
        // for the editor role even when it is the desktop's default.
        if (!wanted || (app.terminal && role != ApplicationRole::terminal)) continue;
        choices.installed.append({app.id, app.name, app.path});
        // Set only for an entry that was listed, so a default that is skipped or not installed
        // leaves it empty.
        if (app.id == systemDefaultId) choices.systemDefaultId = app.id;
    }
    std::sort(choices.installed.begin(), choices.installed.end(), [](const auto& a, const auto& b) {
        const int byName = DisplayFormat::compareNames(a.name, b.name);
        // Equal names fall back to the id, which keeps their order the same from one run to the
        // next.
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    return choices;
}

ApplicationChoices readApplicationChoices(ApplicationRole role, const ApplicationDirectory& directory) {
    QString systemDefault;
    // The first type with a default wins, so http is asked only when https has none; the terminal
    // role has no types and keeps an empty default.
    for (const QString& type : defaultTypes(role)) {
        systemDefault = directory.defaultApplication(type);
        if (!systemDefault.isEmpty()) break;
    }
    return applicationChoices(role, directory.installedApplications(), systemDefault);
}

QString storedChoiceName(const QString& idOrPath) {
    // "/opt/apps/foo.desktop" becomes "foo.desktop" and then "foo"; a text without a slash is
    // taken whole.
    QString name = idOrPath.section(QLatin1Char('/'), -1);
    if (name.endsWith(QLatin1String(".desktop"))) name.chop(int(qstrlen(".desktop")));
    return name;
}

QString notInstalledTitle(const QString& name) {
    return locDirect(QStringLiteral("%1 (nie zainstalowano)"), QStringLiteral("%1 (not installed)")).arg(name);
}

QList<ApplicationPickerItem> pickerItems(const ApplicationChoices& choices, const ApplicationChoice& stored) {
    QList<ApplicationPickerItem> items{{title(DefaultBrowserChoice::system), QString()}};
    // An empty stored id is already covered by the system line above, so no extra line is added
    // for it.
    bool storedListed = stored.id.isEmpty();
    for (const ApplicationChoice& choice : choices.installed) {
        items.append({choice.name, choice.id});
        storedListed = storedListed || choice.id == stored.id;
    }
    if (!storedListed) items.append({notInstalledTitle(stored.name.isEmpty() ? storedChoiceName(stored.id) : stored.name), stored.id});
    return items;
}

ApplicationChoice chosenBrowser(const VaneSettings& settings) {
    // A picked application outranks the defaultBrowser value; path stays empty because nothing is
    // looked up here.
    if (!settings.browserApplication.isEmpty()) return {settings.browserApplication, storedChoiceName(settings.browserApplication), {}};
    switch (settings.defaultBrowser) {
    case DefaultBrowserChoice::system: return {};
    case DefaultBrowserChoice::chrome: return {QStringLiteral("google-chrome.desktop"), title(settings.defaultBrowser), {}};
    case DefaultBrowserChoice::arc:
    case DefaultBrowserChoice::safari: break;
    }
    // Browsers of another system: their stored name, which no desktop entry id ever is.
    return {rawValue(settings.defaultBrowser), title(settings.defaultBrowser), {}};
}

ApplicationChoice chosenTerminal(const VaneSettings& settings) {
    if (settings.terminalApplication.isEmpty()) return {};
    return {settings.terminalApplication, storedChoiceName(settings.terminalApplication), {}};
}
