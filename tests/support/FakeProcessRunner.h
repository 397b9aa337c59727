#pragma once

#include "platform/ProcessRunner.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

// One process of the fake machine.
struct FakeProcess {
    qint32 pid = 0;
    qint32 ppid = 1;
    quint32 uid = 1000;
    QString started = "Mon Dec 14 05:11:19 2026";  // as ps prints lstart: whole seconds
    std::optional<quint64> startTicks;  // field 22 of /proc/<pid>/stat; derived from `started` when absent
    QString args;                  // the command line ps shows
    QString comm;                  // the name lsof shows; first word's file name when empty
    std::optional<QString> cwd;    // absent: lsof cannot read it
    QList<int> ports;              // TCP listening ports
    QString ipType = "IPv4";
    bool ignoresTerm = false;
    bool unkillable = false;       // survives even SIGKILL (stuck in the kernel)
    bool zombie = false;
    std::optional<QString> exe;      // /proc/<pid>/exe; the first word of args when that is a path
    QString listenHost = "127.0.0.1";  // the address lsof's field output gives the listeners
};

// A process of the user 1000 working in `cwd`.
FakeProcess fakeProcess(qint32 pid, qint32 ppid, const QString& args, QList<int> ports = {},
                        const QString& cwd = "/home/u/app");

// The text of tests/fixtures/processes/<name>.
QString processFixture(const QString& name);

// A process table that answers the ps and lsof runs the program makes the way the real tools
// print, serves its /proc files, and applies signals to itself. Canned answers for chosen command lines come first.
// Thread-safe: the manager calls it from pool threads.
class FakeProcessRunner : public ProcessRunner {
public:
    struct Sent {
        qint32 pid;
        int signal;
        bool operator==(const Sent&) const = default;
    };

    ProcessRun run(const QString& program, const QStringList& args, int timeoutMs) override;
    int sendSignal(qint32 pid, int signal) override;
    std::optional<QByteArray> readFile(const QString& path) override;
    std::optional<QString> readLink(const QString& path) override;
    QList<qint32> processIds() override;
    quint32 userId() const override { return uid; }
    qint32 ownPid() const override { return self; }
    void sleepMs(int ms) override;

    // Table access (locks).
    void add(const FakeProcess& p);
    void remove(qint32 pid);
    void update(qint32 pid, const std::function<void(FakeProcess&)>& change);
    bool exists(qint32 pid);
    QList<Sent> sent();
    QList<QStringList> runs();  // program followed by its arguments
    int runsOf(const QString& program, const QString& firstArg);
    int sleptMs();
    // Paths given to readFile and readLink since the last call.
    QStringList takeFileReads();

    // "program arg arg..." -> the answer for that exact run.
    void can(const QString& commandLine, const ProcessRun& answer);
    static ProcessRun exited(int status, const QString& output);

    quint32 uid = 1000;
    qint32 self = 999;
    QSet<int> hiddenPorts;  // listening sockets the kernel shows but lsof cannot attribute
    std::optional<quint64> bootTime;  // btime of /proc/stat; absent: no such line
    // Runs on the calling thread before each answer (to hold a run in flight, or to change the
    // table between two steps).
    std::function<void(const QStringList& run)> beforeRun;
    // Answers runs no canned answer names (a tool that writes files, say); no value: the table's answer.
    std::function<std::optional<ProcessRun>(const QStringList& run)> respond;
    std::function<void(qint32 pid, int signal)> afterSignal;
    // Files readFile refuses from now on (a /proc that stopped answering, say).
    std::function<bool(const QString& path)> unreadable;
    std::function<void(int totalSleptMs)> onSleep;

private:
    ProcessRun answer(const QString& program, const QStringList& args);
    bool visible(const FakeProcess& p) const { return uid == 0 || p.uid == uid; }
    QString userName(quint32 id) const;

    std::recursive_mutex m_mutex;
    QList<FakeProcess> m_table;
    QList<Sent> m_sent;
    QList<QStringList> m_runs;
    QHash<QString, ProcessRun> m_canned;
    int m_slept = 0;
    QStringList m_fileReads;
};
