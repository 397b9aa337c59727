#pragma once

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

// An optional value for records kept by the hundred thousand, where std::optional would add a
// flag and padding to each field. Reads and writes as std::optional does. Two ways of holding it:
// - a number (CompactOptionalTraits): the empty state is a value the field never holds once set
//   (the least 64-bit integer);
// - anything else (a string, byte array or list): one pointer, null when unset, else to a shared
//   immutable node holding the value. Fields a long history rarely sets cost it 8 bytes each
//   instead of 24 or 32, and equal values can share one node (copies share it as Qt's own copies
//   share their data).
template <typename T>
struct CompactOptionalTraits;

template <>
struct CompactOptionalTraits<qint64> {
    static constexpr qint64 none() { return std::numeric_limits<qint64>::min(); }
    static constexpr bool isNone(qint64 value) { return value == none(); }
    // The least value stands for "not set"; the next one is the nearest a set value comes to it.
    static constexpr qint64 held(qint64 value) { return isNone(value) ? value + 1 : value; }
};

namespace CompactOptionalDetail {

template <typename T>
concept InPlace = requires { CompactOptionalTraits<T>::none(); };

template <typename T>
class Store {
public:
    bool has() const { return !Traits::isNone(m_value); }
    const T& get() const { return m_value; }
    void set(T value) { m_value = Traits::held(std::move(value)); }
    void clear() { m_value = Traits::none(); }

private:
    using Traits = CompactOptionalTraits<T>;
    T m_value = Traits::none();
};

template <typename T>
    requires(!InPlace<T>)
class Store<T> {
public:
    bool has() const { return bool(m_node); }
    // Not set: an empty value (std::optional leaves that undefined).
    const T& get() const { return m_node ? m_node->value : empty(); }
    void set(T value) { m_node = new Node(std::move(value)); }
    void clear() { m_node.reset(); }

private:
    struct Node : QSharedData {
        explicit Node(T v) : value(std::move(v)) {}
        const T value;
    };
    static const T& empty() {
        static const T none;
        return none;
    }
    QExplicitlySharedDataPointer<Node> m_node;
};

}  // namespace CompactOptionalDetail

template <typename T>
class CompactOptional {
    // What a field can be set from: anything T is made from, other than an optional itself.
    template <typename U>
    static constexpr bool settableFrom = std::constructible_from<T, U&&>
        && !std::same_as<std::remove_cvref_t<U>, CompactOptional> && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>;

public:
    using value_type = T;
    CompactOptional() = default;
    CompactOptional(std::nullopt_t) {}
    template <typename U>
        requires settableFrom<U>
    CompactOptional(U&& value) {
        m_store.set(T(std::forward<U>(value)));
    }
    CompactOptional(const std::optional<T>& value) { *this = value; }

    CompactOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    template <typename U>
        requires settableFrom<U>
    CompactOptional& operator=(U&& value) {
        m_store.set(T(std::forward<U>(value)));
        return *this;
    }
    CompactOptional& operator=(const std::optional<T>& value) {
        if (value) m_store.set(*value);
        else m_store.clear();
        return *this;
    }

    bool has_value() const { return m_store.has(); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return m_store.get(); }
    const T* operator->() const { return &m_store.get(); }
    const T& value() const {
        Q_ASSERT(has_value());
        return m_store.get();
    }
    template <typename U>
    T value_or(U&& fallback) const {
        return has_value() ? m_store.get() : T(std::forward<U>(fallback));
    }
    void reset() { m_store.clear(); }
    template <typename... Args>
    const T& emplace(Args&&... args) {
        m_store.set(T(std::forward<Args>(args)...));
        return m_store.get();
    }
    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_store.get()) : std::nullopt; }

    friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const CompactOptional& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const CompactOptional& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const CompactOptional& a, const T& b) { return a.has_value() && *a == b; }

private:
    CompactOptionalDetail::Store<T> m_store;
};
