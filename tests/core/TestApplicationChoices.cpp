// The browsers, editors and terminals a user may pick: what is installed in the XDG folders for
// each role, the desktop's default among them, and a stored pick that is no longer installed.
#include "core/ApplicationChoices.h"
#include "core/VaneSettings.h"
#include "platform/linux/XdgApplicationDirectory.h"
#include "support/ScopedLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds two application folders and a fake xdg-mime in temporary directories, so the machine's
// own desktop entries and defaults play no part. gtest makes a new fixture for each test, and the
// directories are deleted with it.
struct InstalledFolders : ::testing::Test {
    QTemporaryDir home, system, tools;
    QString xdgMime;

    // Writes one desktop entry below the root's applications folder. The header and type are added
    // here, so callers pass just the keys that matter; the parent folder is made first because an
    // entry may sit in a subfolder such as kde4.
    void write(const QTemporaryDir& root, const QString& relative, const QByteArray& text) {
        const QString path = root.path() + "/applications/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + text);
    }

    void SetUp() override {
        write(system, "firefox-esr.desktop", "Name=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\nCategories=Network;WebBrowser;\n");
        // Well known, offered although its entry names no browser category.
        write(system, "chromium.desktop", "Name=Chromium\nExec=chromium %U\nCategories=Network;\n");
        write(system, "org.gnome.Epiphany.desktop", "Name=Web\nExec=epiphany %U\nCategories=WebBrowser;\nNoDisplay=true\n");
        write(system, "gone-browser.desktop",
              "Name=Gone Browser\nTryExec=/nonexistent/gone-browser\nExec=gone-browser %u\nCategories=WebBrowser;\n");
        write(system, "removed.desktop", "Name=Removed Browser\nExec=removed %u\nCategories=WebBrowser;\n");
        // Same id as the system entry, in the folder searched first: Hidden=true there removes the
        // application instead of letting the system entry show.
        write(home, "removed.desktop", "Hidden=true\n");
        write(system, "code.desktop", "Name=Visual Studio Code\nExec=/usr/share/code/code %F\nCategories=Development;IDE;\n");
        write(system, "org.gnome.TextEditor.desktop", "Name=Text Editor\nExec=gnome-text-editor %U\nCategories=GNOME;Utility;TextEditor;\n");
        // An editor by category, but one that runs in a terminal: it stays in the full list and is
        // left out of the editor choices.
        write(system, "vim.desktop", "Name=Vim\nExec=vim %F\nTerminal=true\nCategories=Utility;TextEditor;\n");
        // IDE alone does not make an editor: this entry pairs it with Graphics where code.desktop
        // has Development, and is not offered.
        write(system, "not-an-ide.desktop", "Name=Designer\nExec=designer\nCategories=Graphics;IDE;\n");
        write(system, "notes.desktop", "Name=Notes\nExec=notes %f\nCategories=Office;\n");
        // TryExec=sh is found on the machine, so the entry counts as installed even where xterm is
        // not.
        write(system, "debian-xterm.desktop", "Name=XTerm\nTryExec=sh\nExec=xterm\nCategories=System;TerminalEmulator;\n");
        // The subfolder becomes part of the id, joined by a hyphen: kde4/konsole.desktop is listed
        // as kde4-konsole.desktop.
        write(system, "kde4/konsole.desktop", "Name=Konsole\nExec=konsole\nCategories=Qt;KDE;System;TerminalEmulator;\n");

        xdgMime = tools.filePath("xdg-mime");
        QFile script(xdgMime);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Answers query default for two types: plain text gives notes.desktop and https gives
        // firefox-esr.desktop. Another type prints nothing, and any other command exits with 2.
        script.write("#!/bin/sh\n[ \"$1 $2\" = 'query default' ] || exit 2\n"
                     "case \"$3\" in text/plain) echo notes.desktop;; x-scheme-handler/https) echo firefox-esr.desktop;; esac\n");
        // Linux refuses to run a file that is still open for writing, and closing also flushes the
        // text; the owner's execute bit is then needed to start it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::unique_ptr<XdgApplicationDirectory> directory() {
        // Order is precedence: the home folder comes first, so its entries override system ones
        // with the same id.
        auto d = std::make_unique<XdgApplicationDirectory>(QStringList{home.path(), system.path()});
        d->setXdgMime(xdgMime);
        return d;
    }
};

}  // namespace

TEST_F(InstalledFolders, EachRoleListsExactlyItsInstalledApplicationsByName) {
    const std::unique_ptr<XdgApplicationDirectory> d = directory();
    // Lists are compared in order, and the order is by name, not id: Konsole precedes XTerm
    // although debian-xterm sorts before kde4-konsole.
    const struct {
        ApplicationRole role;
        QList<QStringList> installed;  // id and name
        QString systemDefault;
    } cases[] = {
        {ApplicationRole::browser,
         {{"chromium.desktop", "Chromium"}, {"firefox-esr.desktop", "Firefox ESR"}},
         "firefox-esr.desktop"},
        // The default for plain text is offered although it names no editor category.
        {ApplicationRole::editor,
         {{"notes.desktop", "Notes"}, {"org.gnome.TextEditor.desktop", "Text Editor"}, {"code.desktop", "Visual Studio Code"}},
         "notes.desktop"},
        {ApplicationRole::terminal, {{"kde4-konsole.desktop", "Konsole"}, {"debian-xterm.desktop", "XTerm"}}, ""},
    };
    for (const auto& c : cases) {
        const ApplicationChoices choices = readApplicationChoices(c.role, *d);
        QList<QStringList> listed;
        for (const ApplicationChoice& choice : choices.installed) {
            EXPECT_TRUE(QFileInfo(choice.path).isFile()) << choice.path.toStdString();
            listed.append({choice.id, choice.name});
        }
        EXPECT_EQ(listed, c.installed) << int(c.role);
        EXPECT_EQ(choices.systemDefaultId, c.systemDefault) << int(c.role);
    }
}

TEST_F(InstalledFolders, TheListedEntriesCarryWhatTheChoicesNeed) {
    const QList<InstalledApplication> all = directory()->installedApplications();
    QStringList ids;
    for (const InstalledApplication& app : all) ids << app.id;
    // NoDisplay, a missing TryExec program and the user's deletion leave entries out.
    EXPECT_EQ(ids, (QStringList{"chromium.desktop", "code.desktop", "debian-xterm.desktop", "firefox-esr.desktop",
                                "kde4-konsole.desktop", "not-an-ide.desktop", "notes.desktop",
                                "org.gnome.TextEditor.desktop", "vim.desktop"}));
    // If vim is missing, indexOf gives -1 and value returns a default entry, so the comparison
    // fails instead of reading out of range.
    const InstalledApplication vim = all.value(ids.indexOf("vim.desktop"));
    EXPECT_EQ(vim, (InstalledApplication{"vim.desktop", "Vim", system.path() + "/applications/vim.desktop",
                                         {"Utility", "TextEditor"}, true}));
}

TEST(ApplicationChoices, TheDefaultLeadsAndAStoredPickNoLongerInstalledSaysSo) {
    // Built by hand with no system default id: the picker's first item must still be the system
    // default.
    const ApplicationChoices browsers{
        {{"chromium.desktop", "Chromium", "/usr/share/applications/chromium.desktop"},
         {"firefox-esr.desktop", "Firefox ESR", "/usr/share/applications/firefox-esr.desktop"}},
        {}};
    // Runs a change on fresh settings and returns the browser choice they lead to, so each row
    // states only what differs from the defaults.
    auto stored = [](auto change) {
        VaneSettings s;
        change(s);
        return chosenBrowser(s);
    };
    // An item is its shown text and its id, which is empty for the system default. A stored pick
    // that is not among the installed ones is added last: brave-browser.desktop loses its suffix
    // in the text, which reads brave-browser (not installed), but keeps the full id.
    const struct {
        const char* name;
        ApplicationChoice stored;
        QList<ApplicationPickerItem> english;
        QString lastInPolish;
    } cases[] = {
        {"system default", stored([](VaneSettings&) {}),
         {{"System default", ""}, {"Chromium", "chromium.desktop"}, {"Firefox ESR", "firefox-esr.desktop"}},
         "Firefox ESR"},
        {"installed pick", stored([](VaneSettings& s) { s.browserApplication = "chromium.desktop"; }),
         {{"System default", ""}, {"Chromium", "chromium.desktop"}, {"Firefox ESR", "firefox-esr.desktop"}},
         "Firefox ESR"},
        {"removed pick", stored([](VaneSettings& s) { s.browserApplication = "brave-browser.desktop"; }),
         {{"System default", ""}, {"Chromium", "chromium.desktop"}, {"Firefox ESR", "firefox-esr.desktop"},
          {"brave-browser (not installed)", "brave-browser.desktop"}},
         "brave-browser (nie zainstalowano)"},
        // Older settings' browsers keep their meaning: one that cannot run here is not installed.
        {"older settings' browser", stored([](VaneSettings& s) { s.defaultBrowser = DefaultBrowserChoice::safari; }),
         {{"System default", ""}, {"Chromium", "chromium.desktop"}, {"Firefox ESR", "firefox-esr.desktop"},
          {"Safari (not installed)", "Safari"}},
         "Safari (nie zainstalowano)"},
        {"older settings' Chrome", stored([](VaneSettings& s) { s.defaultBrowser = DefaultBrowserChoice::chrome; }),
         {{"System default", ""}, {"Chromium", "chromium.desktop"}, {"Firefox ESR", "firefox-esr.desktop"},
          {"Google Chrome (not installed)", "google-chrome.desktop"}},
         "Google Chrome (nie zainstalowano)"},
    };
    for (const auto& c : cases) {
        {
            ScopedLanguage english("en");
            EXPECT_EQ(pickerItems(browsers, c.stored), c.english) << c.name;
        }
        ScopedLanguage polish("pl");
        // The Polish pass checks just the ends of the list: the first item and the not installed
        // note are translated, while application names stay as they are.
        const QList<ApplicationPickerItem> items = pickerItems(browsers, c.stored);
        EXPECT_EQ(items.first().text, "Domyślna systemu") << c.name;
        EXPECT_EQ(items.last().text, c.lastInPolish) << c.name;
    }
}
