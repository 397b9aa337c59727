#pragma once

#include <QHashFunctions>
#include <QtGlobal>
#include <compare>
#include <optional>

// The application a window belongs to: a process of this host, or one X client alone when no
// process here is known. Its number is the pid, or the negated 29-bit client id, so ids built
// from it ("<key>-<window>", "app-<key>") and stored recents keep their textual form.
class ApplicationKey {
public:
    ApplicationKey() = default;
    static ApplicationKey ofProcess(qint32 pid) { return ApplicationKey(pid > 0 ? pid : 0); }
    // X ids have 29 bits: the negation stays distinct and below -1, never meeting a pid.
    static ApplicationKey ofClient(quint32 client) { return ApplicationKey(-qint32(client & 0x1fffffffu)); }
    // Back from number(), as ids and stored entries hold it.
    static ApplicationKey fromNumber(qint32 number) { return ApplicationKey(number); }

    qint32 number() const { return m_number; }
    // The process to signal, read under /proc or name: none for a client key or an empty one.
    std::optional<qint32> process() const {
        return m_number > 0 ? std::optional<qint32>(m_number) : std::nullopt;
    }
    bool isNull() const { return m_number == 0; }

    auto operator<=>(const ApplicationKey&) const = default;

private:
    explicit ApplicationKey(qint32 number) : m_number(number) {}
    qint32 m_number = 0;
};

inline size_t qHash(ApplicationKey key, size_t seed = 0) noexcept { return qHash(key.number(), seed); }
