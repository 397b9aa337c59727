#pragma once

#include "platform/Terminal.h"

#include <QHash>
#include <QStringList>
#include <functional>

class QFileSystemWatcher;

// The desktop's terminal emulator (Debian's x-terminal-emulator alternative, else a known
// emulator from the system folders), started detached in the folder, with the folder passed as
// one argument where the emulator takes one.
class LinuxTerminal : public Terminal {
    Q_OBJECT
public:
    // program: the emulator to start; empty means the desktop's.
    explicit LinuxTerminal(QString program = QString(), QObject* parent = nullptr);

    std::optional<LaunchFailure> openFolder(const QString& folder) override;
    // The emulator is started in a session of its own and watched, without a thread, until it ends
    // and is reaped; one that ends with an error within kEndedAtOnceMs is told through `ended`.
    // With a hold, the command runs under /bin/sh (kHoldScript, the values as its positional
    // parameters, never parsed), which leaves the command's exit status as the name of an empty
    // file in a private folder of the program's, watched here: a server-based terminal's client
    // ends at once, long before the command.
    std::optional<LaunchFailure> runCommand(const QStringList& command, Ended ended = {},
                                            const Hold& hold = {}) override;
    ~LinuxTerminal() override;

    // Its parameters: the status folder (empty: none), the held statuses separated by spaces, the
    // text said before the wait, then the command.
    static const char kHoldScript[];
    // The command as the terminal is given it for the hold (after the emulator's own flag).
    static QStringList heldCommand(const QStringList& command, const Hold& hold, const QString& statusFolder);

    static constexpr qint64 kEndedAtOnceMs = 3000;
    // Milliseconds on a monotonic clock; tests move it themselves.
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    // Waits as on a kernel without pidfd_open, by polling; tests take that way on purpose.
    void setWithoutPidfd(bool without) { m_withoutPidfd = without; }

    QString program() const { return m_program; }
    // The arguments that make the emulator (judged by its real file name) start in the folder.
    static QStringList argumentsFor(const QString& program, const QString& folder);
    // The arguments that make the emulator run the command as an argument list.
    static QStringList commandArgumentsFor(const QString& program, const QStringList& command);
    static QString desktopTerminal();

private:
    // Reads the status the held command left in the folder; true once it was there and told.
    bool collectStatus(const QString& folder);
    // Stops waiting for that folder's status and removes the folder.
    void forgetStatus(const QString& folder);

    QString m_program;
    QFileSystemWatcher* m_statusWatch = nullptr;
    QHash<QString, std::function<void(int)>> m_finished;  // by status folder
    std::function<qint64()> m_nowMs;
    bool m_withoutPidfd = false;
};
