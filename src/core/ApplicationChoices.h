#pragma once

#include "platform/ApplicationIdentity.h"

#include <QList>
#include <QString>

struct VaneSettings;

// What a user picks an application for.
enum class ApplicationRole { browser, editor, terminal };

struct ApplicationChoice {
    QString id;    // the desktop-file id, "firefox-esr.desktop"; empty for the system's default
    QString name;  // as the entry names it
    QString path;  // its entry file; empty when not installed

    bool operator==(const ApplicationChoice&) const = default;
};

// The installed applications a picker offers for a role, by name.
struct ApplicationChoices {
    QList<ApplicationChoice> installed;
    QString systemDefaultId;  // the desktop's default for the role; empty when unknown

    bool operator==(const ApplicationChoices&) const = default;
};

// One line of a picker: its text (plain text, shown as such) and the id it stores.
struct ApplicationPickerItem {
    QString text;
    QString id;

    bool operator==(const ApplicationPickerItem&) const = default;
};

// Whether an entry's categories make it one for the role: WebBrowser; TextEditor, or IDE with
// Development; TerminalEmulator.
bool fitsRole(ApplicationRole role, const InstalledApplication& application);

// The choices among the installed applications: those that fit the role, and the well-known
// browsers (Firefox, Chromium) and the desktop's default even when their categories say
// nothing. Browsers and editors that run inside a terminal are left out: opening one needs a
// terminal window the choice does not give.
ApplicationChoices applicationChoices(ApplicationRole role, const QList<InstalledApplication>& installed,
                                      const QString& systemDefaultId);

// Reads the installed applications and the desktop's default for the role. Reads files and runs
// a program: only off the main thread.
ApplicationChoices readApplicationChoices(ApplicationRole role, const ApplicationDirectory& directory);

// The picker's lines: the system default first, the installed choices, then the stored choice
// when it is not among them ("Opera (not installed)" for a browser since removed).
QList<ApplicationPickerItem> pickerItems(const ApplicationChoices& choices, const ApplicationChoice& stored);

// "Name (not installed)" in the interface language.
QString notInstalledTitle(const QString& name);
// The name a stored pick goes by when nothing installed names it: its entry or program file's
// name without ".desktop".
QString storedChoiceName(const QString& idOrPath);

// The browser and terminal the settings choose; an empty id is the system's default. A browser
// named by older settings keeps its name, under an id no installed entry has unless it is the
// one that browser installs here.
ApplicationChoice chosenBrowser(const VaneSettings& settings);
ApplicationChoice chosenTerminal(const VaneSettings& settings);
