#include "agents/AgentLogStore.h"

#include "agents/AgentJson.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::string_view kClaudeUsageMarker = "\"usage\"";
constexpr std::string_view kCodexMarkers[] = {"\"token_count\"", "\"session_meta\"", "\"turn_context\""};
// Past this the parser's buffers are given back after a read, so one huge line does not pin memory.
constexpr size_t kParserKeepBytes = 8 * 1024 * 1024;

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// The first occurrence of a marker in `size` bytes. Checks the marker's first two and last two
// bytes sixteen positions at a time before comparing whole markers: several times faster than
// memmem, which bounds the initial scan of old logs.
const char* findMarker(const char* data, size_t size, std::string_view marker) {
    const size_t k = marker.size();
    if (size < k) return nullptr;
    size_t i = 0;
#ifdef __SSE2__
    if (k >= 4) {
        auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
        const __m128i c0 = _mm_set1_epi8(marker[0]), c1 = _mm_set1_epi8(marker[1]);
        const __m128i c2 = _mm_set1_epi8(marker[k - 2]), c3 = _mm_set1_epi8(marker[k - 1]);
        for (; i + k + 16 <= size; i += 16) {
            const __m128i match = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(load(i), c0), _mm_cmpeq_epi8(load(i + 1), c1)),
                _mm_and_si128(_mm_cmpeq_epi8(load(i + k - 2), c2), _mm_cmpeq_epi8(load(i + k - 1), c3)));
            for (unsigned mask = unsigned(_mm_movemask_epi8(match)); mask; mask &= mask - 1) {
                const unsigned bit = unsigned(__builtin_ctz(mask));
                if (std::memcmp(data + i + bit, marker.data(), k) == 0) return data + i + bit;
            }
        }
    }
#endif
    return static_cast<const char*>(memmem(data + i, size - i, marker.data(), k));
}

ssize_t preadFully(int fd, char* out, size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}
}  // namespace

AgentLogStore::AgentLogStore(std::optional<QString> claudeConfigPath)
    : m_parser(std::make_unique<simdjson::dom::parser>()) {
    if (claudeConfigPath) m_defaultClaudeConfigPath = *claudeConfigPath;
    else if (qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR"))
        m_defaultClaudeConfigPath = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + QStringLiteral("/.claude.json");
    else m_defaultClaudeConfigPath = QDir::homePath() + QStringLiteral("/.claude.json");
}

AgentLogStore::~AgentLogStore() = default;

QDateTime AgentLogStore::distantPast() {
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

AgentLogStore::FileState AgentLogStore::freshFileState(AIAgentKind kind, const QString& accountID) {
    FileState state;
    state.kind = kind;
    state.accountID = accountID;
    return state;
}

void AgentLogStore::reset() {
    m_roots.clear();
    m_accountMeta.clear();
    m_files.clear();
    m_claudeRecords.clear();
    m_codexRecords.clear();
    m_codexLimits.clear();
    m_codexPlans.clear();
    m_claudeLimitResetAt.clear();
    m_geminiConversations.clear();
    m_foundGemini.clear();
    m_claudeQuotas.clear();
    m_geminiQuotas.clear();
}

void AgentLogStore::setAccountDetail(const QString& accountID, const std::optional<QString>& detail) {
    auto it = m_accountMeta.find(accountID);
    if (it != m_accountMeta.end()) it->detail = detail;
}

std::optional<QDateTime> AgentLogStore::parseDate(std::string_view s) {
    auto digits = [&](size_t pos, size_t count, int& out) {
        if (pos + count > s.size()) return false;
        int v = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = s[pos + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        return true;
    };
    int year, month, day, hour, minute, second;
    if (s.size() < 20 || !digits(0, 4, year) || s[4] != '-' || !digits(5, 2, month) || s[7] != '-'
        || !digits(8, 2, day) || s[10] != 'T' || !digits(11, 2, hour) || s[13] != ':' || !digits(14, 2, minute)
        || s[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    size_t pos = 19;
    int millis = 0;
    if (s[pos] == '.') {
        // Any number of fraction digits; milliseconds are kept.
        int count = 0;
        for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++count)
            if (count < 3) millis = millis * 10 + (s[pos] - '0');
        for (; count < 3; ++count) millis *= 10;
    }
    if (pos >= s.size()) return std::nullopt;  // no zone: never guessed as local time
    int offsetMinutes = 0;
    if (s[pos] == 'Z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        if (!digits(pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(pos + 4, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    const qint64 ms = (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000 + millis - qint64(offsetMinutes) * 60000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<AgentLogRoot> AgentLogStore::root(const QString& path) const {
    for (const auto& r : m_roots) {
        if (path.size() > r.path.size() + 1 && path.startsWith(r.path) && path.at(r.path.size()) == QLatin1Char('/'))
            return r;
    }
    return std::nullopt;
}

std::optional<QString> AgentLogStore::displayName(const QString& accountID) const {
    auto it = m_accountMeta.constFind(accountID);
    if (it == m_accountMeta.constEnd()) return std::nullopt;
    bool another = false;
    for (auto o = m_accountMeta.constBegin(); o != m_accountMeta.constEnd() && !another; ++o)
        another = o.key() != accountID && o->kind == it->kind;
    if (!another) return std::nullopt;
    if (!it->detail) return it->name;
    return AIAgentKinds::displayName(it->kind) + QStringLiteral(" \u00B7 ") + *it->detail;
}

void AgentLogStore::forgetRecordsOf(const QString& path) {
    m_codexRecords.removeIf([&](const Record& r) { return r.sourcePath == path; });
}

QList<AgentFinishedTurn> AgentLogStore::read(const QString& path, AIAgentKind kind, const QString& accountID,
                                             bool live, bool tracksState, const QDateTime& now) {
    if (!path.endsWith(QLatin1String(".jsonl"))) return {};
    // Read-only, and never blocking on a fifo that merely carries the name of a log.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};

    const auto existing = m_files.constFind(path);
    FileState state = existing != m_files.constEnd() ? *existing : freshFileState(kind, accountID);
    const FileIdentity identity{quint64(st.st_dev), quint64(st.st_ino)};
    const quint64 end = quint64(st.st_size);
    auto headMatches = [&] {
        if (state.head.isEmpty() || end <= state.offset) return true;
        QByteArray current(state.head.size(), Qt::Uninitialized);
        return preadFully(fd, current.data(), size_t(current.size()), 0) == ssize_t(current.size())
            && current == state.head;
    };
    // A shorter file, another file under the same name, or one rewritten in place starts over;
    // what the old content gave goes with it.
    if (end < state.offset || (state.identity && *state.identity != identity) || !headMatches()) {
        if (existing != m_files.constEnd()) forgetRecordsOf(path);
        state = freshFileState(kind, accountID);
    }
    state.identity = identity;
    if (end == state.offset) {
        m_files.insert(path, state);
        return {};
    }
    if (state.head.size() < kHeadBytes && end > quint64(state.head.size())) {
        QByteArray head(qsizetype(std::min<quint64>(end, kHeadBytes)), Qt::Uninitialized);
        const ssize_t n = preadFully(fd, head.data(), size_t(head.size()), 0);
        head.resize(std::max<ssize_t>(n, 0));
        state.head = head;
    }

    QList<AgentFinishedTurn> turns;
    QByteArray buffer = state.partial;
    state.partial.clear();
    quint64 remaining = end - state.offset;
    while (remaining > 0) {
        const qsizetype kept = buffer.size();
        const qsizetype chunk = qsizetype(std::min<quint64>(remaining, quint64(kChunkSize)));
        buffer.resize(kept + chunk + qsizetype(simdjson::SIMDJSON_PADDING));
        const ssize_t n = preadFully(fd, buffer.data() + kept, size_t(chunk), off_t(state.offset));
        if (n <= 0) {
            buffer.resize(kept);
            break;
        }
        remaining -= quint64(n);
        state.offset += quint64(n);
        const qsizetype size = kept + qsizetype(n);
        std::memset(buffer.data() + size, 0, simdjson::SIMDJSON_PADDING);
        qsizetype start = 0;
        if (state.discardingLine) {
            const char* nl = static_cast<const char*>(std::memchr(buffer.constData(), '\n', size_t(size)));
            if (!nl) {
                buffer.resize(0);
                continue;
            }
            start = nl - buffer.constData() + 1;
            state.discardingLine = false;
        }
        const char* data = buffer.constData();
        const char* lastNewline = static_cast<const char*>(memrchr(data + start, '\n', size_t(size - start)));
        qsizetype tail = start;
        if (lastNewline) {
            tail = lastNewline - data + 1;
            consumeBuffer(data + start, tail - start, state, path, live, tracksState, now, turns);
        }
        qsizetype tailSize = size - tail;
        if (tailSize > kMaxLineBytes) {
            tailSize = 0;
            state.discardingLine = true;
        }
        std::memmove(buffer.data(), buffer.constData() + tail, size_t(tailSize));
        buffer.resize(tailSize);
    }
    state.partial = buffer;
    state.partial.squeeze();
    m_files.insert(path, state);
    if (m_parser->capacity() > kParserKeepBytes) m_parser = std::make_unique<simdjson::dom::parser>();
    return turns;
}

// `data` holds whole lines, each ending in a newline, followed by readable padding.
void AgentLogStore::consumeBuffer(const char* data, qsizetype size, FileState& state, const QString& path, bool live,
                                  bool tracksState, const QDateTime& now, QList<AgentFinishedTurn>& turns) {
    auto handle = [&](const char* line, const char* newline) {
        if (newline > line) {
            if (auto turn = handleParsedLine(line, size_t(newline - line), state, path, live, now)) turns.append(*turn);
        }
    };
    const char* end = data + size;
    if (tracksState) {
        for (const char* line = data; line < end;) {
            const char* nl = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
            handle(line, nl);
            line = nl + 1;
        }
        return;
    }
    if (state.kind == AIAgentKind::Gemini) return;
    // Only lines carrying a marker can matter: find markers first, then the lines around them.
    const std::string_view* markers = state.kind == AIAgentKind::Claude ? &kClaudeUsageMarker : kCodexMarkers;
    const int markerCount = state.kind == AIAgentKind::Claude ? 1 : int(std::size(kCodexMarkers));
    qsizetype next[3] = {-1, -1, -1};
    qsizetype cursor = 0;
    while (cursor < size) {
        qsizetype hit = size;
        for (int i = 0; i < markerCount; ++i) {
            if (next[i] < cursor) {
                const char* found = findMarker(data + cursor, size_t(size - cursor), markers[i]);
                next[i] = found ? found - data : size;
            }
            hit = std::min(hit, next[i]);
        }
        if (hit >= size) break;
        const char* before = static_cast<const char*>(memrchr(data + cursor, '\n', size_t(hit - cursor)));
        const char* line = before ? before + 1 : data + cursor;
        const char* nl = static_cast<const char*>(std::memchr(data + hit, '\n', size_t(size - hit)));
        handle(line, nl);
        cursor = nl - data + 1;
    }
}

std::optional<AgentFinishedTurn> AgentLogStore::handleParsedLine(const char* data, size_t size, FileState& state,
                                                                 const QString& path, bool live, const QDateTime& now) {
    simdjson::dom::element doc;
    if (m_parser->parse(data, size, false).get(doc)) return std::nullopt;
    simdjson::dom::object line;
    if (doc.get_object().get(line)) return std::nullopt;
    switch (state.kind) {
    case AIAgentKind::Claude: return handleClaude(line, state, live, now);
    case AIAgentKind::Codex: return handleCodex(line, state, live, now, path);
    case AIAgentKind::Gemini: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<AgentFinishedTurn> AgentLogStore::handleLine(QByteArrayView line, FileState& state, bool live,
                                                           const QDateTime& now) {
    const simdjson::padded_string padded(line.data(), size_t(line.size()));
    static const QString kNoPath;
    return handleParsedLine(padded.data(), padded.size(), state, kNoPath, live, now);
}

AgentFinishedTurn AgentLogStore::finishedTurn(const FileState& state, const QDateTime& startedAt,
                                              const QDateTime& finishedAt, double duration) const {
    AgentFinishedTurn turn;
    turn.kind = state.kind;
    turn.project = state.session.project;
    turn.startedAt = startedAt;
    turn.finishedAt = finishedAt;
    turn.duration = duration;
    turn.tokens = state.session.turnTokens;
    turn.accountName = displayName(state.accountID);
    return turn;
}

std::optional<AgentFinishedTurn> AgentLogStore::apply(const Entry& entry, FileState& state, const QDateTime& t, bool live) {
    Session& s = state.session;
    if (t > s.lastActivity) s.lastActivity = t;
    switch (entry.type) {
    case Entry::Type::NewPrompt:
        s.isWorking = true;
        s.turnStartedAt = t;
        s.turnTokens = 0;
        s.finishDeadline.reset();
        if (live) s.notifiable = true;
        break;
    case Entry::Type::ToolResult:
        if (!s.isWorking) {
            s.isWorking = true;
            if (!s.turnStartedAt) s.turnStartedAt = t;
            if (live) s.notifiable = true;
        }
        s.finishDeadline.reset();
        break;
    case Entry::Type::Reply:
        if (s.isWorking) s.finishDeadline = t.addSecs(entry.endsTurn ? 3 : 45);
        break;
    case Entry::Type::Interrupted:
        s.isWorking = false;
        s.finishDeadline.reset();
        s.turnStartedAt.reset();
        break;
    case Entry::Type::Ignored:
        break;
    case Entry::Type::TurnEnded: {
        if (!s.isWorking) break;
        std::optional<AgentFinishedTurn> turn;
        if (s.notifiable && s.turnStartedAt) {
            const double duration = entry.duration ? *entry.duration
                                                   : std::max(0.0, double(s.turnStartedAt->msecsTo(t)) / 1000.0);
            turn = finishedTurn(state, *s.turnStartedAt, t, duration);
        }
        s.isWorking = false;
        s.finishDeadline.reset();
        s.turnStartedAt.reset();
        s.turnTokens = 0;
        return turn;
    }
    }
    return std::nullopt;
}

void AgentLogStore::scanInitial(const QList<AgentLogRoot>& roots, const QList<AgentAccount>& accounts,
                                const QDateTime& now) {
    reset();
    m_roots = roots;
    for (const auto& account : accounts) {
        m_accountMeta.insert(account.id, AccountMeta{account.kind, account.defaultName, std::nullopt});
        if (account.claudeConfigPath) m_claudeQuotas.insert(account.id, ClaudeQuota{*account.claudeConfigPath, {}, {}, {}, {}});
    }
    for (const auto& r : roots) {
        if (m_accountMeta.contains(r.accountID)) continue;
        m_accountMeta.insert(r.accountID, AccountMeta{r.kind, AIAgentKinds::displayName(r.kind), std::nullopt});
        if (r.kind == AIAgentKind::Claude && !m_claudeQuotas.contains(r.accountID))
            m_claudeQuotas.insert(r.accountID, ClaudeQuota{m_defaultClaudeConfigPath, {}, {}, {}, {}});
    }
    const QDateTime cutoff = now.addSecs(-kScanWindowSeconds);

    struct Candidate {
        QString path;
        AgentLogRoot root;
        QDateTime modified;
    };
    QList<Candidate> candidates;
    for (const auto& r : roots) {
        // Antigravity keeps a database, not JSON lines; its reader handles those roots.
        if (r.kind == AIAgentKind::Gemini) continue;
        QDirIterator it(r.path, {QStringLiteral("*.jsonl")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.suffix() != QLatin1String("jsonl") || !info.isFile()) continue;
            const QDateTime modified = info.lastModified().toUTC();
            if (!modified.isValid() || modified < cutoff) continue;
            candidates.append({info.filePath(), r, modified});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified < b.modified; });
    for (const auto& c : candidates) {
        // The program is ending (the store's executor is going away): the rest would be thrown away.
        if (QThread::currentThread()->isInterruptionRequested()) return;
        const bool tracks = c.modified.msecsTo(now) < kLiveWindowSeconds * 1000;
        read(c.path, c.root.kind, c.root.accountID, false, tracks, now);
    }
    // A turn still running is announced when it ends later only if it was recently active.
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        Session& s = it->session;
        const qint64 elapsed = s.lastActivity.msecsTo(now);
        if (s.isWorking && !s.finishDeadline && elapsed < kLiveWindowSeconds * 1000) {
            s.notifiable = true;
        } else {
            s.isWorking = false;
            s.finishDeadline.reset();
        }
    }
    for (const auto& r : roots)
        if (r.kind == AIAgentKind::Gemini) refreshGemini(r.path, r.accountID, false, now);
    const QStringList quotaAccounts = m_claudeQuotas.keys();
    for (const auto& id : quotaAccounts) refreshClaudeQuota(id, now, true);
}

QList<AgentFinishedTurn> AgentLogStore::ingest(const QStringList& paths, const QDateTime& now) {
    QList<AgentFinishedTurn> turns;
    const QSet<QString> unique(paths.begin(), paths.end());
    QList<AgentLogRoot> changedDatabases;
    for (const QString& path : unique) {
        const auto r = root(path);
        if (!r) continue;
        if (r->kind == AIAgentKind::Gemini) {
            if (QFileInfo(path).fileName().startsWith(QLatin1String("conversation_summaries.db"))
                && !changedDatabases.contains(*r))
                changedDatabases.append(*r);
            continue;
        }
        turns += read(path, r->kind, r->accountID, true, true, now);
        if (r->kind == AIAgentKind::Claude) refreshClaudeQuota(r->accountID, now, false);
    }
    for (const AgentLogRoot& r : std::as_const(changedDatabases)) turns += refreshGemini(r.path, r.accountID, true, now);
    turns += resolveQuiet(now);
    return turns;
}
