/*
 * Follows the agents' JSONL logs as they grow, keeps usage and turn state per file, and reports
 * turns that have finished. scanInitial clears the store, sets the roots and reads recent files;
 * after that ingest takes changed paths and skips those under no root. Bytes go from read through
 * consumeBuffer and handleParsedLine to apply, which moves the turn state. resolveQuiet then ends
 * turns that no line closes. The file states and the session index describe the same turns, so a
 * change to one must be passed on to the other.
 */
#include "agents/AgentLogStore.h"

#include "agents/AgentConversationDatabase.h"
#include "agents/ClaudeLogEntries.h"
#include "agents/CodexLogEntries.h"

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
// The markers are searched in the raw bytes, quotes included, to decide which lines are worth
// parsing when turns are not tracked.
constexpr std::string_view kClaudeUsageMarker = "\"usage\"";
// consumeBuffer keeps one search position per marker in an array of three, which must grow if a
// marker is added here.
constexpr std::string_view kCodexMarkers[] = {"\"token_count\"", "\"session_meta\"", "\"turn_context\""};
// Past this the parser's buffers are given back after a read, so one huge line does not pin memory.
constexpr size_t kParserKeepBytes = 8 * 1024 * 1024;

// The first occurrence of a marker in `size` bytes. Checks the marker's first two and last two
// bytes sixteen positions at a time before comparing whole markers: several times faster than
// memmem, which bounds the initial scan of old logs.
const char* findMarker(const char* data, size_t size, std::string_view marker) {
    const size_t k = marker.size();
    if (size < k) return nullptr;
    size_t i = 0;
#ifdef __SSE2__
    // The four compared bytes are distinct positions only from a length of four on.
    if (k >= 4) {
        auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
        const __m128i c0 = _mm_set1_epi8(marker[0]), c1 = _mm_set1_epi8(marker[1]);
        const __m128i c2 = _mm_set1_epi8(marker[k - 2]), c3 = _mm_set1_epi8(marker[k - 1]);
        // The furthest load starts at i + k - 1 and ends at i + k + 14, which this bound keeps
        // inside the data.
        for (; i + k + 16 <= size; i += 16) {
            const __m128i match = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(load(i), c0), _mm_cmpeq_epi8(load(i + 1), c1)),
                _mm_and_si128(_mm_cmpeq_epi8(load(i + k - 2), c2), _mm_cmpeq_epi8(load(i + k - 1), c3)));
            // Each set bit is a candidate start, taken lowest first so that the earliest match
            // wins. mask & (mask - 1) clears the bit just tried: 10100 yields position 2 and then
            // 4.
            for (unsigned mask = unsigned(_mm_movemask_epi8(match)); mask; mask &= mask - 1) {
                const unsigned bit = unsigned(__builtin_ctz(mask));
                if (std::memcmp(data + i + bit, marker.data(), k) == 0) return data + i + bit;
            }
        }
    }
#endif
    // Covers the positions that the vector loop did not reach, or the whole range when that loop
    // was not compiled in. All starts before i have been ruled out, so no match is missed between
    // the two.
    return static_cast<const char*>(memmem(data + i, size - i, marker.data(), k));
}

// Repeats the call only when a signal interrupted it. A short count is returned as it is, so
// callers must work with the number of bytes they got.
ssize_t preadFully(int fd, char* out, size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}
}  // namespace

// An explicit path wins over CLAUDE_CONFIG_DIR, which wins over the home folder. scanInitial uses
// the result for Claude roots whose account is not in the account list.
AgentLogStore::AgentLogStore(std::optional<QString> claudeConfigPath)
    : m_parser(std::make_unique<simdjson::dom::parser>()) {
    if (claudeConfigPath) m_defaultClaudeConfigPath = *claudeConfigPath;
    else if (qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR"))
        m_defaultClaudeConfigPath = qEnvironmentVariable("CLAUDE_CONFIG_DIR") + QStringLiteral("/.claude.json");
    else m_defaultClaudeConfigPath = QDir::homePath() + QStringLiteral("/.claude.json");
}

// Defined here, where simdjson.h makes the type owned by m_parser complete.
AgentLogStore::~AgentLogStore() = default;

AgentLogStore::FileState AgentLogStore::freshFileState(AIAgentKind kind, const QString& accountID) {
    FileState state;
    state.kind = kind;
    state.accountID = accountID;
    return state;
}

// The two announcement containers index the same entries and have to be emptied together.
void AgentLogStore::reset() {
    m_roots.clear();
    m_files.clear();
    m_usage.clear();
    m_sessions.clear();
    m_skipped.clear();
    m_announced.clear();
    m_announcedByTime.clear();
}

// Stores the state and updates the index in one step; resolveQuiet finds running turns through
// that index, so a turn missing from it would not be ended there.
void AgentLogStore::storeFile(const QString& path, const FileState& state) {
    m_files.insert(path, state);
    m_sessions.update(path, state.kind, state.session);
}

// Finds the first root that contains the path. The separator check keeps "/a/logs" from claiming
// "/a/logs2/x.jsonl", and the root itself does not match.
std::optional<AgentLogRoot> AgentLogStore::root(const QString& path) const {
    for (const auto& r : m_roots) {
        if (path.size() > r.path.size() + 1 && path.startsWith(r.path) && path.at(r.path.size()) == QLatin1Char('/'))
            return r;
    }
    return std::nullopt;
}

// Reads what was added since the stored offset and returns the turns that ended in it. With
// tracksState every line is parsed; without it only lines with a usage marker are. With live,
// turns seen starting may be announced later.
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
    const bool known = existing != m_files.constEnd();
    // A known file keeps its stored kind and account; the arguments matter for a new file or one
    // that starts over.
    FileState state = known ? *existing : freshFileState(kind, accountID);
    const FileIdentity identity{quint64(st.st_dev), quint64(st.st_ino)};
    const quint64 end = quint64(st.st_size);
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto headMatches = [&] {
        // Appending leaves the first bytes alone, so a difference means that the file was
        // rewritten. With nothing saved yet there is nothing to compare.
        if (state.head.isEmpty()) return true;
        QByteArray current(state.head.size(), Qt::Uninitialized);
        return preadFully(fd, current.data(), size_t(current.size()), 0) == ssize_t(current.size())
            && current == state.head;
    };
    // Lines ending up to here are taken in without announcing their turns: all of a log the
    // initial scan left as too old, so its first change does not replay its past.
    quint64 quietUntil = !known && m_skipped.remove(path) ? end : 0;
    // A shorter file, another file under the same name, one that no longer starts as it did, or
    // one of the same size written again starts over; what the old content gave goes with it.
    if (known && (end < state.offset || (state.identity && *state.identity != identity) || !headMatches()
                  || (end == state.offset && state.modifiedNs && *state.modifiedNs != modified))) {
        // Must run before the state is replaced, while the old file number and its records still
        // belong together.
        m_usage.records.dropFile(state.fileNumber);
        // What the old content held was seen before, as far as it went.
        quietUntil = std::min(end, state.offset);
        // The number is kept because announced turns are remembered by file number and start time;
        // with a new number, a turn found again in the rewritten file would be announced twice.
        const quint32 number = state.fileNumber;
        state = freshFileState(kind, accountID);
        state.fileNumber = number;
    }
    if (state.fileNumber == AgentUsageRecords::kNoFile) state.fileNumber = m_usage.records.file(path);
    state.identity = identity;
    state.modifiedNs = modified;
    // Nothing new to read, but the identity and modification time, or a state that has just
    // started over, still need storing.
    if (end == state.offset) {
        storeFile(path, state);
        return {};
    }
    // Quiet handling only matters for live reads, as others do not make turns announceable in the
    // first place.
    const bool quiet = live && quietUntil > state.offset;
    // A file first seen when very short gets a longer head as it grows, until the limit is
    // reached.
    if (state.head.size() < kHeadBytes && end > quint64(state.head.size())) {
        QByteArray head(qsizetype(std::min<quint64>(end, kHeadBytes)), Qt::Uninitialized);
        const ssize_t n = preadFully(fd, head.data(), size_t(head.size()), 0);
        head.resize(std::max<ssize_t>(n, 0));
        state.head = head;
    }

    QList<AgentFinishedTurn> turns;
    QByteArray buffer = state.partial;
    state.partial.clear();
    // Fixed to the size seen at the start; bytes appended during the read are left for the next
    // call.
    quint64 remaining = end - state.offset;
    while (remaining > 0) {
        const qsizetype kept = buffer.size();
        const quint64 base = state.offset - quint64(kept);  // where the buffer starts in the file
        const qsizetype chunk = qsizetype(std::min<quint64>(remaining, quint64(kChunkSize)));
        // The parser may read past the end of a line, so the buffer carries extra bytes for it,
        // which are zeroed below.
        buffer.resize(kept + chunk + qsizetype(simdjson::SIMDJSON_PADDING));
        const ssize_t n = preadFully(fd, buffer.data() + kept, size_t(chunk), off_t(state.offset));
        // On an error or an unexpected end, the unfinished line goes back into partial. The offset
        // counts only bytes really read, so the next call continues from there.
        if (n <= 0) {
            buffer.resize(kept);
            break;
        }
        remaining -= quint64(n);
        state.offset += quint64(n);
        const qsizetype size = kept + qsizetype(n);
        std::memset(buffer.data() + size, 0, simdjson::SIMDJSON_PADDING);
        qsizetype start = 0;
        // The rest of an oversized line is thrown away up to its newline, over several chunks if
        // needed, and normal reading resumes right after it.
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
            if (quiet && base + quint64(tail) <= quietUntil) {
                consumeBuffer(data + start, tail - start, state, path, false, tracksState, now, turns);
            } else if (quiet && base + quint64(start) < quietUntil) {
                // The quiet part ends inside this buffer: at the end of the line that crosses it.
                const char* cut = static_cast<const char*>(
                    std::memchr(data + (quietUntil - base) - 1, '\n', size_t(tail - qsizetype(quietUntil - base) + 1)));
                // The search begins one byte before the boundary. If the quiet part is 100 bytes
                // long and byte 99 is a newline, split is 100 and the next line is already live;
                // otherwise the crossing line is finished quietly.
                const qsizetype split = cut ? cut - data + 1 : tail;
                consumeBuffer(data + start, split - start, state, path, false, tracksState, now, turns);
                consumeBuffer(data + split, tail - split, state, path, live, tracksState, now, turns);
            } else {
                consumeBuffer(data + start, tail - start, state, path, live, tracksState, now, turns);
            }
        }
        qsizetype tailSize = size - tail;
        // The offset has already moved past these bytes, so dropping them here and setting the
        // flag is enough to skip the line.
        if (tailSize > kMaxLineBytes) {
            tailSize = 0;
            state.discardingLine = true;
        }
        // Source and target may overlap, hence memmove rather than memcpy.
        std::memmove(buffer.data(), buffer.constData() + tail, size_t(tailSize));
        buffer.resize(tailSize);
    }
    state.partial = buffer;
    // A partial is kept for each file, so the capacity left over from a whole chunk is released.
    state.partial.squeeze();
    if (quiet && tracksState && state.session.isWorking && !state.session.notifiable) {
        // Like the initial scan: a turn still running may be announced when it ends; an older one is over.
        Session& s = state.session;
        // A pending deadline means the last reply had already come, so that turn belongs to the
        // past and ends unannounced.
        if (!s.finishDeadline && s.lastActivity.msecsTo(now) < kLiveWindowSeconds * 1000) {
            s.notifiable = true;
        } else {
            s.isWorking = false;
            s.finishDeadline.reset();
        }
    }
    storeFile(path, state);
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
            // Every line in the block ends in a newline, so nl is not null; the callers keep that
            // rule by cutting at the last newline.
            line = nl + 1;
        }
        return;
    }
    if (state.kind == AIAgentKind::Gemini) return;
    // Only lines carrying a marker can matter: find markers first, then the lines around them.
    const std::string_view* markers = state.kind == AIAgentKind::Claude ? &kClaudeUsageMarker : kCodexMarkers;
    const int markerCount = state.kind == AIAgentKind::Claude ? 1 : int(std::size(kCodexMarkers));
    // Holds the next known position of each marker: -1 forces the first search and size means none
    // is left. A marker is searched again only after the cursor has passed its position, so a rare
    // marker does not cause repeated scans of the same bytes.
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
        // The cursor stands at the start of a line, so without a newline before the hit the line
        // begins at the cursor.
        const char* before = static_cast<const char*>(memrchr(data + cursor, '\n', size_t(hit - cursor)));
        const char* line = before ? before + 1 : data + cursor;
        const char* nl = static_cast<const char*>(std::memchr(data + hit, '\n', size_t(size - hit)));
        handle(line, nl);
        // Moving past the whole line ensures that one with several markers is handled once.
        cursor = nl - data + 1;
    }
}

std::optional<AgentFinishedTurn> AgentLogStore::handleParsedLine(const char* data, size_t size, FileState& state,
                                                                 const QString& path, bool live, const QDateTime& now) {
    simdjson::dom::element doc;
    // The last argument tells simdjson not to copy the input, so the caller must provide readable
    // padding after the line. The parsed document lives in m_parser and is valid only until its
    // next parse. A line that is not valid JSON is skipped.
    if (m_parser->parse(data, size, false).get(doc)) return std::nullopt;
    simdjson::dom::object line;
    if (doc.get_object().get(line)) return std::nullopt;
    std::optional<std::pair<Entry, QDateTime>> entry;
    switch (state.kind) {
    case AIAgentKind::Claude: entry = ClaudeLogEntries::read(line, state, now, m_usage); break;
    case AIAgentKind::Codex: entry = CodexLogEntries::read(line, state, live, now, m_usage); break;
    case AIAgentKind::Gemini: break;
    }
    if (!entry) return std::nullopt;
    return apply(entry->first, state, entry->second, live);
}

std::optional<AgentFinishedTurn> AgentLogStore::handleLine(QByteArrayView line, FileState& state, bool live,
                                                           const QDateTime& now) {
    // The view promises no padding behind its bytes, so the line is copied into a string that has
    // it.
    const simdjson::padded_string padded(line.data(), size_t(line.size()));
    static const QString kNoPath;
    return handleParsedLine(padded.data(), padded.size(), state, kNoPath, live, now);
}

// Builds the report of a finished turn, or nothing if the same file and start time were already
// announced. It reads the turn's tokens from the state, so callers must call it before clearing
// them.
std::optional<AgentFinishedTurn> AgentLogStore::finishedTurn(const FileState& state, const QDateTime& startedAt,
                                                             const QDateTime& finishedAt, double duration) {
    const QPair<quint32, qint64> key{state.fileNumber, startedAt.toMSecsSinceEpoch()};
    if (state.fileNumber != AgentUsageRecords::kNoFile) {
        if (m_announced.contains(key)) return std::nullopt;
        m_announced.insert(key, finishedAt.toMSecsSinceEpoch());
        // The second index is ordered by finish time and lets resolveQuiet forget old entries
        // without searching the first.
        m_announcedByTime.emplace(finishedAt.toMSecsSinceEpoch(), key);
    }
    AgentFinishedTurn turn;
    turn.kind = state.kind;
    turn.project = state.session.project;
    turn.startedAt = startedAt;
    turn.finishedAt = finishedAt;
    turn.duration = duration;
    turn.tokens = state.session.turnTokens;
    turn.accountName = m_usage.displayName(state.accountID);
    return turn;
}

// Moves the turn by one entry. Only TurnEnded can return a finished turn, and only if the turn was
// marked as notifiable; a reply merely sets a deadline for resolveQuiet.
std::optional<AgentFinishedTurn> AgentLogStore::apply(const Entry& entry, FileState& state, const QDateTime& t, bool live) {
    Session& s = state.session;
    // Entries may be out of order in time, so the last activity only moves forward.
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
        // Tool activity without a known prompt also starts a turn. An existing start time is kept.
        if (!s.isWorking) {
            s.isWorking = true;
            if (!s.turnStartedAt) s.turnStartedAt = t;
            if (live) s.notifiable = true;
        }
        // The agent is still at work, so a deadline set by an earlier reply no longer holds.
        s.finishDeadline.reset();
        break;
    case Entry::Type::Reply:
        // A final reply at 10:00:00 sets 10:00:03, any other 10:00:45. The longer wait leaves time
        // for a tool call or another reply to follow.
        if (s.isWorking) s.finishDeadline = t.addSecs(entry.endsTurn ? 3 : 45);
        break;
    case Entry::Type::Interrupted:
        // An interrupted turn ends without being announced; its token count stays until the next
        // prompt resets it.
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
            // The duration given by the log wins. Otherwise it runs from the start to this entry,
            // with a floor of zero in case the times are reversed.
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

// Ends turns by the clock: those whose reply deadline has passed, which may be announced, and
// those idle for too long, which are not. It also expires old announcement keys.
QList<AgentFinishedTurn> AgentLogStore::resolveQuiet(const QDateTime& now) {
    QList<AgentFinishedTurn> turns;
    // Only running turns can end; the index holds them apart from the files at rest.
    const QStringList working = m_sessions.working();
    for (const QString& path : working) {
        const auto it = m_files.find(path);
        // The index only gives names; the file state decides whether the turn is really still
        // running.
        if (it == m_files.end() || !it->session.isWorking) continue;
        Session& s = it->session;
        if (s.finishDeadline && now >= *s.finishDeadline) {
            if (s.notifiable && s.turnStartedAt) {
                // Measured to the last activity, not to now, so the waiting time is left out: a
                // start at 10:00:00 and a last reply at 10:00:20 give 20 seconds however late this
                // runs.
                const double duration = std::max(0.0, double(s.turnStartedAt->msecsTo(s.lastActivity)) / 1000.0);
                if (auto turn = finishedTurn(*it, *s.turnStartedAt, s.lastActivity, duration)) turns.append(*turn);
            }
            s.isWorking = false;
            s.finishDeadline.reset();
            s.turnStartedAt.reset();
            s.turnTokens = 0;
        } else if (s.lastActivity.msecsTo(now) > kIdleLimitSeconds * 1000) {
            // No reply was waiting to be confirmed, so silence beyond the limit ends the turn
            // without a report.
            s.isWorking = false;
            s.finishDeadline.reset();
            s.turnStartedAt.reset();
        }
        m_sessions.update(path, it->kind, s);
    }
    const QStringList conversations = m_usage.conversations.working();
    for (const QString& key : conversations) {
        // This is a copy, so the change takes effect only through setGeminiConversation below.
        auto c = m_usage.geminiConversations.value(key);
        if (!c.isWorking || c.lastModified.msecsTo(now) <= kIdleLimitSeconds * 1000) continue;
        c.isWorking = false;
        m_usage.setGeminiConversation(key, c);
    }
    // Beyond the scan window no reading can bring a turn back.
    const qint64 forgetBefore = now.addSecs(-kScanWindowSeconds).toMSecsSinceEpoch();
    while (!m_announcedByTime.empty() && m_announcedByTime.begin()->first < forgetBefore) {
        // The key is read from the entry that the next line erases, so this order matters.
        m_announced.remove(m_announcedByTime.begin()->second);
        m_announcedByTime.erase(m_announcedByTime.begin());
    }
    return turns;
}

AgentLogStore::UsageState AgentLogStore::state(const QDateTime& now) { return m_usage.readout(now, timeZone(), m_files, m_sessions); }

QList<AgentFinishedTurn> AgentLogStore::refreshGemini(const QString& rootPath, const QString& accountID, bool live,
                                                      const QDateTime& now) {
    return AgentConversationDatabase::read(rootPath, accountID, live, now, m_usage);
}

// Rebuilds the store from the files on disk. Accounts and roots are registered first, then recent
// logs are read without announcing anything, and finally the turns found are sorted into still
// running and over.
void AgentLogStore::scanInitial(const QList<AgentLogRoot>& roots, const QList<AgentAccount>& accounts,
                                const QDateTime& now) {
    reset();
    m_roots = roots;
    for (const auto& account : accounts) {
        m_usage.accountMeta.insert(account.id, AccountMeta{account.kind, account.defaultName, std::nullopt});
        if (account.claudeConfigPath) m_usage.claudeQuotas.insert(account.id, ClaudeQuota{*account.claudeConfigPath, {}, {}, {}, {}});
    }
    for (const auto& r : roots) {
        // The account list takes precedence; a root fills in only an account that is missing from
        // it.
        if (m_usage.accountMeta.contains(r.accountID)) continue;
        m_usage.accountMeta.insert(r.accountID, AccountMeta{r.kind, AIAgentKinds::displayName(r.kind), std::nullopt});
        if (r.kind == AIAgentKind::Claude && !m_usage.claudeQuotas.contains(r.accountID))
            m_usage.claudeQuotas.insert(r.accountID, ClaudeQuota{m_defaultClaudeConfigPath, {}, {}, {}, {}});
    }
    const QDateTime cutoff = now.addSecs(-kScanWindowSeconds);

    struct Candidate {
        QString path;
        AgentLogRoot root;
        QDateTime modified;
    };
    QList<Candidate> candidates;
    qint64 candidateBytes = 0;
    for (const auto& r : roots) {
        // Antigravity keeps a database, not JSON lines; its reader handles those roots.
        if (r.kind == AIAgentKind::Gemini) continue;
        QDirIterator it(r.path, {QStringLiteral("*.jsonl")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // Name filters ignore case by default, so the exact suffix is checked again, as read
            // accepts only ".jsonl".
            if (info.suffix() != QLatin1String("jsonl") || !info.isFile()) continue;
            const QDateTime modified = info.lastModified().toUTC();
            if (!modified.isValid()) continue;
            if (modified < cutoff) {
                // Remembered so that read takes in the old content quietly if the file changes
                // later.
                m_skipped.insert(info.filePath());
                continue;
            }
            candidates.append({info.filePath(), r, modified});
            candidateBytes += info.size();
        }
    }
    // Least recently modified first; files with equal times keep the order in which they were
    // found.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified < b.modified; });
    // Real logs hold a request or a token event for every few KiB.
    m_usage.records.reserve(qsizetype(std::min<qint64>(candidateBytes / 6144, 4 * 1024 * 1024)));
    m_usage.records.setBulk(true);
    for (const auto& c : candidates) {
        // The program is ending (the store's executor is going away): the rest would be thrown away.
        if (QThread::currentThread()->isInterruptionRequested()) return;
        // Only a recently modified file can hold a turn that is still running; for the others the
        // faster marker search is enough.
        const bool tracks = c.modified.msecsTo(now) < kLiveWindowSeconds * 1000;
        read(c.path, c.root.kind, c.root.accountID, false, tracks, now);
    }
    m_usage.records.setBulk(false);
    m_usage.records.squeeze();
    // A turn still running is announced when it ends later only if it was recently active.
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        Session& s = it->session;
        const qint64 elapsed = s.lastActivity.msecsTo(now);
        // A turn with a pending deadline had its reply before the scan, so it is closed here
        // rather than announced as new.
        if (s.isWorking && !s.finishDeadline && elapsed < kLiveWindowSeconds * 1000) {
            s.notifiable = true;
        } else {
            s.isWorking = false;
            s.finishDeadline.reset();
        }
        m_sessions.update(it.key(), it->kind, s);
    }
    for (const auto& r : roots)
        if (r.kind == AIAgentKind::Gemini) refreshGemini(r.path, r.accountID, false, now);
    const QStringList quotaAccounts = m_usage.claudeQuotas.keys();
    // Comes after the accounts and roots are registered, since both loops above add quota entries.
    for (const auto& id : quotaAccounts) refreshClaudeQuota(id, now, true);
}

// Entry point for changed paths. Duplicates are removed first, and each path is read as live, with
// every line followed for turns.
QList<AgentFinishedTurn> AgentLogStore::ingest(const QStringList& paths, const QDateTime& now) {
    QList<AgentFinishedTurn> turns;
    const QSet<QString> unique(paths.begin(), paths.end());
    QList<AgentLogRoot> changedDatabases;
    for (const QString& path : unique) {
        const auto r = root(path);
        if (!r) continue;
        if (r->kind == AIAgentKind::Gemini) {
            // The prefix also matches companion files of the database. Each root is noted once and
            // refreshed after the loop, however many of its files changed.
            if (QFileInfo(path).fileName().startsWith(QLatin1String("conversation_summaries.db"))
                && !changedDatabases.contains(*r))
                changedDatabases.append(*r);
            continue;
        }
        turns += read(path, r->kind, r->accountID, true, true, now);
        if (r->kind == AIAgentKind::Claude) refreshClaudeQuota(r->accountID, now, false);
    }
    for (const AgentLogRoot& r : std::as_const(changedDatabases)) turns += refreshGemini(r.path, r.accountID, true, now);
    // Runs after the reads, so a line that has just arrived can clear a deadline before the turn
    // is declared over.
    turns += resolveQuiet(now);
    return turns;
}
