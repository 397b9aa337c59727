// Writes Claude Code and Codex logs shaped like a developer's machine and measures the agent log
// store on them, printing the three figures it must meet:
//   1. the first read beside `wc -l` over the same files (goal: within 4 times);
//   2. resident memory after reading them (goal: the whole program under 80 MiB for 1 GiB);
//   3. an agent writing one line a second (1,000 lines, the thread resting 10 ms between two): the
//      store's work per line as a share of a core (goal: under 1 %) and the time from the read
//      to the published snapshot (goal: 10 ms), with the most CPU one line took beside it.
// The logs: many session files of a few hundred KiB (a few reach some MiB), about 3,500 files
// and 230,000 Claude Code requests per GiB, requests written again as they stream, bulky tool
// results, Codex totals whose cached count never exceeds the input.
//
//   AgentLogBench [MiB=1024] [folder]   (the folder defaults to a temporary one, removed afterwards;
//                                        MiB 0 measures the logs an earlier run left in the folder)
#include "agents/AgentLogStore.h"
#include "agents/AgentLogStoreExecutor.h"
#include "platform/ThreadScheduling.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {
qint64 residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Times this thread was taken off a core while it could still run.
long threadPreemptions() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// CPU time this thread spent in the kernel (reading files, faulting pages in).
double threadSystemMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3;
}

// Page faults this thread took (minor and major): fresh memory, or pages reclaimed under pressure.
long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QByteArray iso(const QDateTime& t) { return t.toString(Qt::ISODateWithMs).toUtf8(); }

class Writer {
public:
    explicit Writer(quint32 seed) : m_random(seed) {}
    QByteArray text(int size) {
        static const char* words[] = {"the",  "module", "error",  "test",    "build", "fn",   "return", "value",
                                      "config", "async", "import", "struct", "match", "self", "let",    "impl"};
        QByteArray out;
        out.reserve(size + 8);
        while (out.size() < size) out += QByteArray(words[m_random.bounded(16)]) + ' ';
        return out;
    }
    int bounded(int n) { return int(m_random.bounded(n)); }
    QByteArray uuid() {
        return QByteArray::number(m_random.generate64(), 16).rightJustified(16, '0').insert(8, '-') + "-4" +
               QByteArray::number(m_random.bounded(4096), 16).rightJustified(3, '0') + "-a" +
               QByteArray::number(m_random.generate64(), 16).rightJustified(16, '0').left(15);
    }

    // One prompt and the requests that answer it, each with its tool result: some 4.6 KiB a request.
    QByteArray claudeTurn(QDateTime& t, const QByteArray& session, const QByteArray& cwd, qint64& requests) {
        const QByteArray head = R"({"parentUuid":")" + uuid() + R"(","isSidechain":false,"userType":"external","cwd":")" +
                                cwd + R"(","sessionId":")" + session + R"(","version":"2.0.14","gitBranch":"main",)";
        QByteArray out = head + R"("type":"user","message":{"role":"user","content":")" + text(60 + bounded(300)) +
                         R"("},"uuid":")" + uuid() + R"(","timestamp":")" + iso(t) + "\"}\n";
        const int steps = 1 + bounded(12);
        for (int step = 0; step < steps; ++step) {
            t = t.addMSecs(2000 + bounded(20000));
            const QByteArray id = "msg_01" + uuid().left(20).replace('-', 'x');
            const QByteArray request = "req_011C" + uuid().left(18).replace('-', 'y');
            const QByteArray usage = R"("usage":{"input_tokens":)" + QByteArray::number(bounded(12)) +
                                     R"(,"cache_creation_input_tokens":)" + QByteArray::number(bounded(6000)) +
                                     R"(,"cache_read_input_tokens":)" + QByteArray::number(20000 + bounded(140000)) +
                                     R"(,"cache_creation":{"ephemeral_5m_input_tokens":0,"ephemeral_1h_input_tokens":0},"output_tokens":)" +
                                     QByteArray::number(1 + bounded(1500)) + R"(,"service_tier":"standard"})";
            auto assistant = [&](const QByteArray& content, const char* stop) {
                return head + R"("message":{"id":")" + id + R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[)" +
                       content + R"(],"stop_reason":)" + stop + R"(,"stop_sequence":null,)" + usage + R"(},"requestId":")" +
                       request + R"(","type":"assistant","uuid":")" + uuid() + R"(","timestamp":")" + iso(t) + "\"}\n";
            };
            // A request streams as several lines: its text, then its tool call, each with the usage.
            if (bounded(10) < 4) out += assistant(R"({"type":"text","text":")" + text(80 + bounded(400)) + R"("})", "null");
            const QByteArray tool = "toolu_01" + uuid().left(16);
            out += assistant(R"({"type":"tool_use","id":")" + tool + R"(","name":"Edit","input":{"file_path":")" + cwd +
                                 R"(/src/lib.rs","old_string":")" + text(60 + bounded(250)) + R"(","new_string":")" +
                                 text(60 + bounded(350)) + R"("}})",
                             step + 1 == steps ? "\"end_turn\"" : "\"tool_use\"");
            ++requests;
            out += head + R"("type":"user","message":{"role":"user","content":[{"tool_use_id":")" + tool +
                   R"(","type":"tool_result","content":")" + text(200 + bounded(bounded(10) < 8 ? 1800 : 9000)) +
                   R"("}]},"uuid":")" + uuid() + R"(","timestamp":")" + iso(t.addMSecs(900)) + "\"}\n";
        }
        t = t.addSecs(60 + bounded(900));
        return out;
    }

    QByteArray codexTurn(QDateTime& t, AgentTokens& total, qint64& events) {
        auto line = [&](const QDateTime& at, const QByteArray& type, const QByteArray& payload) {
            return R"({"timestamp":")" + iso(at) + R"(","type":")" + type + R"(","payload":)" + payload + "}\n";
        };
        QByteArray out = line(t, "turn_context", R"({"cwd":"/home/dev/code/api","approval_policy":"on-request","model":"gpt-5-codex","effort":"medium"})");
        out += line(t, "event_msg", R"({"type":"task_started","model_context_window":272000})");
        out += line(t, "event_msg", R"({"type":"user_message","message":")" + text(60 + bounded(300)) + R"(","images":[]})");
        const int steps = 1 + bounded(10);
        for (int step = 0; step < steps; ++step) {
            t = t.addMSecs(3000 + bounded(15000));
            out += line(t, "response_item", R"({"type":"function_call","name":"shell","arguments":"{\"command\":[\"bash\",\"-lc\",\"cargo test\"]}","call_id":"call_x"})");
            out += line(t.addSecs(2), "response_item", R"({"type":"function_call_output","call_id":"call_x","output":")" + text(300 + bounded(4000)) + R"("})");
            out += line(t.addSecs(3), "response_item", R"({"type":"reasoning","summary":[{"type":"summary_text","text":")" + text(100 + bounded(400)) + R"("}]})");
            // Cumulative totals: the cached part of the input never exceeds the input.
            const qint64 input = 20000 + bounded(120000);
            total.input += input;
            total.cacheRead += input - 1000 - bounded(19000);
            total.output += 50 + bounded(2000);
            ++events;
            out += line(t.addSecs(4), "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":)" + QByteArray::number(total.input) +
                                                       R"(,"cached_input_tokens":)" + QByteArray::number(total.cacheRead) +
                                                       R"(,"output_tokens":)" + QByteArray::number(total.output) +
                                                       R"(,"reasoning_output_tokens":0,"total_tokens":)" + QByteArray::number(total.input + total.output) +
                                                       R"(}},"rate_limits":{"plan_type":"plus","primary":{"used_percent":12.0,"window_minutes":300,"resets_at":1774800000},"secondary":{"used_percent":40.0,"window_minutes":10080,"resets_at":1775120400}}})");
        }
        t = t.addSecs(5);
        out += line(t, "event_msg", R"({"type":"task_complete","duration_ms":70000})");
        t = t.addSecs(60 + bounded(900));
        return out;
    }

    // Most sessions are short; a few run long.
    qint64 sessionBytes() {
        const int pick = bounded(100);
        if (pick < 85) return 16 * 1024 + bounded(200 * 1024);
        if (pick < 98) return 256 * 1024 + bounded(1280 * 1024);
        return 1536 * 1024 + bounded(2560 * 1024);
    }

private:
    QRandomGenerator m_random;
};

struct Generated {
    QStringList files;
    qint64 claudeRequests = 0;
    qint64 codexEvents = 0;
};

// Sessions over the last week, one in seven a Codex one, each file modified at its last line.
Generated generate(const QString& root, qint64 bytes, const QDateTime& now) {
    Writer w(42);
    Generated g;
    qint64 written = 0;
    for (int n = 0; written < bytes; ++n) {
        const bool codex = n % 7 == 3;
        const int project = w.bounded(25);
        const QString path = codex ? QStringLiteral("%1/codex/sessions/2026/03/%2/rollout-%3.jsonl").arg(root).arg(20 + n % 9).arg(n)
                                   : QStringLiteral("%1/claude/projects/-home-dev-code-p%2/%3.jsonl").arg(root).arg(project).arg(n);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) break;
        const qint64 target = std::min<qint64>(bytes - written, w.sessionBytes());
        QDateTime t = now.addSecs(-qint64(w.bounded(7 * 86400 - 7200)) - 3600);
        const QByteArray session = w.uuid();
        const QByteArray cwd = "/home/dev/code/p" + QByteArray::number(project);
        AgentTokens total;
        qint64 size = 0;
        while (size < target) {
            const QByteArray chunk = codex ? w.codexTurn(t, total, g.codexEvents) : w.claudeTurn(t, session, cwd, g.claudeRequests);
            size += f.write(chunk);
        }
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(std::min(t, now.addSecs(-1200)), QFileDevice::FileModificationTime);
        written += size;
        g.files.append(path);
    }
    return g;
}

double timeWc(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    QProcess wc;
    wc.setStandardOutputFile(QProcess::nullDevice());
    wc.start("/usr/bin/wc", QStringList{"-l"} + files);
    wc.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    QTemporaryDir temp;
    const QString root = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    Generated g;
    if (mib > 0) {
        std::printf("writing %lld MiB of logs into %s ...\n", mib, qPrintable(root));
        g = generate(root, mib * 1024 * 1024, now);
    } else {
        QDirIterator it(root, {"*.jsonl"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) g.files.append(it.next());
    }
    if (g.files.isEmpty()) return 1;
    qint64 total = 0;
    for (const QString& f : std::as_const(g.files)) total += QFileInfo(f).size();
    const double gib = double(total) / (1024.0 * 1024 * 1024);
    std::printf("%lld files, %.2f GiB: %.0f files and %.0f Claude Code requests per GiB, %lld Codex token events\n",
                qint64(g.files.size()), gib, g.files.size() / gib, g.claudeRequests / gib, g.codexEvents);

    const QList<AgentLogRoot> roots{{AIAgentKind::Claude, root + "/claude/projects", "claude:default"},
                                    {AIAgentKind::Codex, root + "/codex/sessions", "codex:default"}};
    timeWc(g.files);  // warm the page cache
    const double wc = timeWc(g.files);
    const qint64 before = residentKiB();

    AgentLogStore store(root + "/claude/.claude.json");
    QElapsedTimer timer;
    timer.start();
    store.scanInitial(roots, {}, now);
    const auto state = store.state(now);
    const double scan = timer.nsecsElapsed() / 1e9;
    const qint64 after = residentKiB();

    qint64 tokens = 0;
    for (const auto& t : state.snapshot.week) tokens += t.sum();
    std::printf("records: %lld Claude Code, %lld Codex; week tokens %lld\n",
                qint64(store.usage().records.count(AIAgentKind::Claude)), qint64(store.usage().records.count(AIAgentKind::Codex)), tokens);
    std::printf("1. first read: %.3f s   wc -l: %.3f s   ratio %.2f (goal: within 4)\n", scan, wc, scan / wc);
    std::printf("2. resident memory: %lld KiB before the read, %lld KiB after: +%.1f MiB for %.2f GiB (%lld files tracked)\n",
                before, after, double(after - before) / 1024.0, gib, qint64(store.files().size()));

    // An agent at work: one line a second into the newest session, each read and published. This
    // thread stands for the store's own, so it asks for the slice that thread asks for
    // (TOLVANE_BENCH_DEFAULT_SLICE=1 keeps the default, to compare).
    const bool shortSlices =
        !qEnvironmentVariableIsSet("TOLVANE_BENCH_DEFAULT_SLICE") && ThreadScheduling::preferSlice(AgentLogStoreExecutor::kSlice);
    std::printf("   time slices of the store's thread: %s\n", shortSlices ? "short" : "the system's default");
    // A Claude Code session takes the lines (the files of an earlier run come in the folder's order).
    const auto claude = std::find_if(g.files.cbegin(), g.files.cend(),
                                     [&](const QString& f) { return f.startsWith(root + "/claude/"); });
    const QString live = claude != g.files.cend() ? *claude : g.files.first();
    QDateTime clock = now;
    double worstMs = 0, cpuMs = 0, publishWorstMs = 0, publishMs = 0, readWorstMs = 0, cpuWorstMs = 0;
    int worstLine = 0;
    const int lines = 1000;
    struct Line {
        int number;
        double wallMs, cpuMs, systemMs;
        long preempted, faults;
    };
    std::vector<Line> perLine;
    for (int i = 0; i < lines; ++i) {
        // The store's thread sleeps between an agent's lines; run back to back, the loop would be
        // a busy thread that the scheduler makes wait for a core on a loaded machine.
        QThread::msleep(10);
        clock = clock.addSecs(1);
        QFile f(live);
        f.open(QIODevice::Append);
        f.write(R"({"parentUuid":"8d2c4f10-6a1b-4f7e-9c3d-2b5e8a7f1c90","isSidechain":false,"type":"assistant","cwd":"/home/dev/code/p0","timestamp":")" +
                iso(clock) + R"(","requestId":"req_live)" + QByteArray::number(i) + R"(","message":{"id":"msg_live)" +
                QByteArray::number(i) + R"(","model":"claude-sonnet-4-5-20250929","content":[{"type":"text","text":"working"}],"stop_reason":null,"usage":{"input_tokens":3,"cache_read_input_tokens":90000,"output_tokens":120}}})" "\n");
        f.close();
        const double cpu0 = threadCpuMs();
        const long preempted0 = threadPreemptions();
        const double system0 = threadSystemMs();
        const long faults0 = threadFaults();
        timer.restart();
        store.ingest({live}, clock);
        const double readMs = timer.nsecsElapsed() / 1e6;
        store.state(clock);
        const double allMs = timer.nsecsElapsed() / 1e6;
        const double lineCpuMs = threadCpuMs() - cpu0;
        perLine.push_back({i + 1, allMs, lineCpuMs, threadSystemMs() - system0, threadPreemptions() - preempted0,
                           threadFaults() - faults0});
        cpuMs += lineCpuMs;
        cpuWorstMs = std::max(cpuWorstMs, lineCpuMs);
        if (allMs > worstMs) worstLine = i;
        worstMs = std::max(worstMs, allMs);
        readWorstMs = std::max(readWorstMs, readMs);
        publishWorstMs = std::max(publishWorstMs, allMs - readMs);
        publishMs += allMs - readMs;
    }
    std::printf("3. one line a second with %.2f GiB of history: %.3f ms of CPU a line = %.3f %% of a core (goal: under 1 %%);\n"
                "   read to snapshot %.3f ms on average, at most %.3f ms; read and snapshot at most %.3f ms (goal: within 10 ms)\n",
                gib, cpuMs / lines, cpuMs / lines / 10.0, publishMs / lines, publishWorstMs, worstMs);
    std::printf("   over %d lines: the read alone at most %.3f ms; the worst line was line %d; the most CPU one line "
                "took %.3f ms (a wall time far above it is the thread waiting for a core)\n",
                lines, readWorstMs, worstLine + 1, cpuWorstMs);
    // Where the wall time of the slowest lines went: CPU, or waiting for a core (taken off it).
    std::sort(perLine.begin(), perLine.end(), [](const Line& a, const Line& b) { return a.wallMs > b.wallMs; });
    std::printf("   slowest lines (wall / CPU ms of which in the kernel, times taken off the core, page faults):");
    for (size_t i = 0; i < std::min<size_t>(5, perLine.size()); ++i)
        std::printf(" #%d %.2f/%.2f (%.1f) %ld %ldpf;", perLine[i].number, perLine[i].wallMs, perLine[i].cpuMs,
                    perLine[i].systemMs, perLine[i].preempted, perLine[i].faults);
    const auto over = std::count_if(perLine.begin(), perLine.end(), [](const Line& l) { return l.wallMs > 10; });
    const auto overCpu = std::count_if(perLine.begin(), perLine.end(), [](const Line& l) { return l.cpuMs > 10; });
    std::printf("\n   lines over 10 ms: %lld by wall time, %lld by CPU time\n", qint64(over), qint64(overCpu));
    return 0;
}
