#pragma once

#include "platform/DesktopOpener.h"
#include "platform/Terminal.h"

#include <QSet>
#include <QStringList>

// Records what the program asked the desktop to open; `installed` holds the desktop-file ids
// of the applications present, `failure` makes application and terminal starts fail.
class FakeDesktopOpener : public DesktopOpener {
public:
    void openUrl(const QUrl& url) override { calls << "openUrl " + url.toString(); }
    bool openUrlWithApplication(const QStringList& desktopIds, const QUrl& url) override {
        for (const QString& id : desktopIds)
            if (installed.contains(id)) {
                calls << "openUrlWithApplication " + id + " " + url.toString();
                return true;
            }
        return false;
    }
    std::optional<LaunchFailure> openFolderWithApplication(const QString& application, const QString& folder) override {
        calls << "openFolderWithApplication " + application + " " + folder;
        return failure;
    }
    // Entries (ids or paths) outside `installed` are not installed.
    std::optional<LaunchFailure> launchEntry(const QString& entry, const QStringList& targets,
                                             const QString& folder) override {
        if (!installed.contains(entry)) return LaunchFailure{LaunchFailure::Reason::noSuchApplication, entry};
        calls << "launchEntry " + entry + " [" + targets.join("|") + "] in " + folder;
        return failure;
    }
    void showFolder(const QString& folder) override { calls << "showFolder " + folder; }

    QStringList calls;
    QSet<QString> installed;
    std::optional<LaunchFailure> failure;
};

class FakeTerminal : public Terminal {
public:
    std::optional<LaunchFailure> openFolder(const QString& folder) override {
        folders << folder;
        return failure;
    }
    std::optional<LaunchFailure> runCommand(const QStringList& command, Ended ended = {},
                                            const Hold& hold = {}) override {
        commands << command;
        holds << hold;
        if (!failure) endings << ended;
        return failure;
    }
    QStringList folders;
    QList<QStringList> commands;
    QList<Hold> holds;     // one for each command; the test calls its `finished` as the command's end
    QList<Ended> endings;  // one for each terminal started; the test calls it as the terminal's end
    std::optional<LaunchFailure> failure;
};
