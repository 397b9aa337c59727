// Writes realistic Claude Code and Codex logs and measures the agent log store on them:
// the initial scan beside `wc -l` over the same files, one appended line, resident memory.
//
//   AgentLogBench [MiB=1024] [folder]   (the folder defaults to a temporary one, removed afterwards;
//                                        MiB 0 measures the logs an earlier run left in the folder)
#include "agents/AgentLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {
qint64 residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray iso(const QDateTime& t) { return t.toString(Qt::ISODateWithMs).toUtf8(); }

class Writer {
public:
    explicit Writer(quint32 seed) : m_random(seed) {}
    QByteArray text(int size) {
        static const char* words[] = {"the", "module", "error", "test", "build", "fn", "return", "value", "config", "async"};
        QByteArray out;
        while (out.size() < size) out += QByteArray(words[m_random.bounded(10)]) + ' ';
        return out;
    }
    int bounded(int n) { return int(m_random.bounded(n)); }

    QByteArray claudeTurn(const QDateTime& t, const QByteArray& session, int& request) {
        QByteArray out;
        const QByteArray head = R"({"parentUuid":"8d2c4f10-6a1b-4f7e-9c3d-2b5e8a7f1c90","isSidechain":false,"userType":"external","cwd":"/home/dev/project","sessionId":")" + session + R"(","version":"1.0.98","gitBranch":"main",)";
        out += head + R"("type":"user","message":{"role":"user","content":")" + text(200) + R"("},"uuid":"1f0e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b","timestamp":")" + iso(t) + "\"}\n";
        for (int step = 0; step < 4; ++step) {
            const QByteArray id = QByteArray::number(++request);
            const QByteArray usage = R"("usage":{"input_tokens":)" + QByteArray::number(bounded(50)) + R"(,"cache_creation_input_tokens":)" + QByteArray::number(bounded(5000)) + R"(,"cache_read_input_tokens":)" + QByteArray::number(bounded(90000)) + R"(,"output_tokens":)" + QByteArray::number(bounded(2000)) + R"(,"service_tier":"standard"})";
            out += head + R"("message":{"id":"msg_)" + id + R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[{"type":"tool_use","id":"toolu_)" + id + R"(","name":"Edit","input":{"file_path":"/home/dev/project/src/main.rs","old_string":")" + text(300) + R"(","new_string":")" + text(400) + R"("}}],"stop_reason":"tool_use","stop_sequence":null,)" + usage + R"(},"requestId":"req_)" + id + R"(","type":"assistant","uuid":"2a3b4c5d-6e7f-8091-a2b3-c4d5e6f70819","timestamp":")" + iso(t.addSecs(step * 20 + 5)) + "\"}\n";
            out += head + R"("type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_)" + id + R"(","type":"tool_result","content":")" + text(2000 + bounded(12000)) + R"("}]},"uuid":"3b4c5d6e-7f80-91a2-b3c4-d5e6f7081920","timestamp":")" + iso(t.addSecs(step * 20 + 15)) + "\"}\n";
        }
        return out;
    }

    QByteArray codexTurn(const QDateTime& t, qint64& total) {
        auto line = [&](const QDateTime& at, const QByteArray& type, const QByteArray& payload) {
            return R"({"timestamp":")" + iso(at) + R"(","type":")" + type + R"(","payload":)" + payload + "}\n";
        };
        QByteArray out = line(t, "event_msg", R"({"type":"task_started","model_context_window":272000})");
        out += line(t, "event_msg", R"({"type":"user_message","message":")" + text(200) + R"(","images":[]})");
        for (int step = 0; step < 4; ++step) {
            const QDateTime at = t.addSecs(step * 15 + 3);
            out += line(at, "response_item", R"({"type":"function_call","name":"shell","arguments":"{\"command\":[\"bash\",\"-lc\",\"cargo test\"]}","call_id":"call_x"})");
            out += line(at.addSecs(5), "response_item", R"({"type":"function_call_output","call_id":"call_x","output":")" + text(1500 + bounded(8000)) + R"("})");
            out += line(at.addSecs(6), "response_item", R"({"type":"reasoning","summary":[{"type":"summary_text","text":")" + text(400) + R"("}]})");
            total += 3000 + bounded(20000);
            out += line(at.addSecs(7), "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":)" + QByteArray::number(total - 900) + R"(,"cached_input_tokens":)" + QByteArray::number(total / 2) + R"(,"output_tokens":900,"reasoning_output_tokens":300,"total_tokens":)" + QByteArray::number(total) + R"(}},"rate_limits":{"plan_type":"plus","primary":{"used_percent":12.0,"window_minutes":300,"resets_at":1774800000},"secondary":{"used_percent":40.0,"window_minutes":10080,"resets_at":1775120400}}})");
        }
        out += line(t.addSecs(70), "event_msg", R"({"type":"task_complete","duration_ms":70000})");
        return out;
    }

private:
    QRandomGenerator m_random;
};

// Files of 1 to 8 MiB, two thirds Claude Code, one third Codex, modified over the last week.
QStringList generate(const QString& root, qint64 bytes, const QDateTime& now) {
    Writer w(42);
    QStringList files;
    qint64 written = 0;
    for (int n = 0; written < bytes; ++n) {
        const bool codex = n % 3 == 2;
        const QString path = codex ? QStringLiteral("%1/codex/sessions/2026/03/%2/rollout-%3.jsonl").arg(root).arg(20 + n % 9).arg(n)
                                   : QStringLiteral("%1/claude/projects/-home-dev-p%2/%3.jsonl").arg(root).arg(n % 40).arg(n);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) break;
        const qint64 target = std::min<qint64>(bytes - written, (1 + w.bounded(8)) * 1024 * 1024);
        QDateTime t = now.addSecs(-600 - n * 60);
        int request = n * 100000;
        qint64 total = 0;
        qint64 size = 0;
        while (size < target) {
            const QByteArray chunk = codex ? w.codexTurn(t, total) : w.claudeTurn(t, QByteArray::number(n), request);
            size += f.write(chunk);
            t = t.addSecs(120);
        }
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(now.addSecs(-700 - qint64(n) * 601 % 600000), QFileDevice::FileModificationTime);
        written += size;
        files.append(path);
    }
    return files;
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

    QStringList files;
    if (mib > 0) {
        std::printf("writing %lld MiB of logs into %s ...\n", mib, qPrintable(root));
        files = generate(root, mib * 1024 * 1024, now);
    } else {
        QDirIterator it(root, {"*.jsonl"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files.append(it.next());
    }
    std::printf("%lld files\n", qint64(files.size()));
    if (files.isEmpty()) return 1;

    const QList<AgentLogRoot> roots{{AIAgentKind::Claude, root + "/claude/projects", "claude:default"},
                                    {AIAgentKind::Codex, root + "/codex/sessions", "codex:default"}};
    timeWc(files);  // warm the page cache
    const double wc = timeWc(files);
    const qint64 before = residentKiB();

    AgentLogStore store(root + "/claude/.claude.json");
    QElapsedTimer timer;
    timer.start();
    store.scanInitial(roots, {}, now);
    const double scan = timer.nsecsElapsed() / 1e9;
    const auto state = store.state(now);
    const qint64 after = residentKiB();

    qint64 tokens = 0;
    for (const auto& t : state.snapshot.week) tokens += t.sum();
    std::printf("initial scan: %.3f s   wc -l: %.3f s   ratio %.2f (goal: within 4)\n", scan, wc, scan / wc);
    std::printf("records: %lld Claude Code, %lld Codex; week tokens %lld\n", qint64(store.claudeRecords().size()),
                qint64(store.codexRecords().size()), tokens);

    const QString last = files.first();
    QFile f(last);
    f.open(QIODevice::Append);
    f.write(R"({"type":"assistant","timestamp":")" + iso(now) + R"(","requestId":"req_bench","message":{"id":"msg_bench","stop_reason":"end_turn","usage":{"input_tokens":1,"output_tokens":2}}})" "\n");
    f.close();
    timer.restart();
    store.ingest({last}, now.addSecs(1));
    std::printf("one appended line taken in: %.3f ms (goal: within 10 ms)\n", timer.nsecsElapsed() / 1e6);
    std::printf("resident memory: %lld KiB before the scan, %lld KiB after (%lld files tracked)\n", before, after,
                qint64(store.files().size()));
    return 0;
}
