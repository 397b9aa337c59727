#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

// An optional value in the space of the value alone, for records kept by the hundred thousand:
// std::optional adds a flag and padding to each field. The empty state is a value the field
// never holds once set (a null string or byte array, the least 64-bit integer); a null string or
// byte array that is set is held as an empty one. Reads and writes as std::optional does.
template <typename T>
struct CompactOptionalTraits;

template <>
struct CompactOptionalTraits<QString> {
    static QString none() { return QString(); }
    static bool isNone(const QString& value) { return value.isNull(); }
    static QString held(QString value) {
        static const QChar empty;
        return value.isNull() ? QString::fromRawData(&empty, 0) : value;
    }
};

template <>
struct CompactOptionalTraits<QByteArray> {
    static QByteArray none() { return QByteArray(); }
    static bool isNone(const QByteArray& value) { return value.isNull(); }
    static QByteArray held(QByteArray value) {
        static const char empty = 0;
        return value.isNull() ? QByteArray::fromRawData(&empty, 0) : value;
    }
};

template <>
struct CompactOptionalTraits<qint64> {
    static constexpr qint64 none() { return std::numeric_limits<qint64>::min(); }
    static constexpr bool isNone(qint64 value) { return value == none(); }
    // The least value stands for "not set"; the next one is the nearest a set value comes to it.
    static constexpr qint64 held(qint64 value) { return isNone(value) ? value + 1 : value; }
};

template <typename T>
class CompactOptional {
    using Traits = CompactOptionalTraits<T>;

public:
    using value_type = T;
    CompactOptional() : m_value(Traits::none()) {}
    CompactOptional(std::nullopt_t) : m_value(Traits::none()) {}
    template <typename U>
        requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, CompactOptional>)
                 && (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
    CompactOptional(U&& value) : m_value(Traits::held(T(std::forward<U>(value)))) {}
    CompactOptional(const std::optional<T>& value) : m_value(value ? Traits::held(*value) : Traits::none()) {}

    CompactOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    template <typename U>
        requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, CompactOptional>)
                 && (!std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
    CompactOptional& operator=(U&& value) {
        m_value = Traits::held(T(std::forward<U>(value)));
        return *this;
    }
    CompactOptional& operator=(const std::optional<T>& value) {
        m_value = value ? Traits::held(*value) : Traits::none();
        return *this;
    }

    bool has_value() const { return !Traits::isNone(m_value); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return m_value; }
    const T* operator->() const { return &m_value; }
    const T& value() const {
        Q_ASSERT(has_value());
        return m_value;
    }
    template <typename U>
    T value_or(U&& fallback) const {
        return has_value() ? m_value : T(std::forward<U>(fallback));
    }
    void reset() { m_value = Traits::none(); }
    template <typename... Args>
    const T& emplace(Args&&... args) {
        m_value = Traits::held(T(std::forward<Args>(args)...));
        return m_value;
    }
    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_value) : std::nullopt; }

    friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const CompactOptional& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const CompactOptional& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == *b);
    }
    friend bool operator==(const CompactOptional& a, const T& b) { return a.has_value() && a.m_value == b; }

private:
    T m_value;
};
