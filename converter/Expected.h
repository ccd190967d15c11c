#pragma once
// The outcome of a conversion step: a value, or the one line a user reads about why there is
// none. Failures travel as values; nothing here throws on the paths a caller is meant to take.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace revazavu {

struct Failure {
    std::string message;
};

template <typename T> class Expected {
public:
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() & { return *std::get_if<0>(&m_state); }
    const T& value() const& { return *std::get_if<0>(&m_state); }
    T&& value() && { return std::move(*std::get_if<0>(&m_state)); }
    T* operator->() { return std::get_if<0>(&m_state); }
    const T* operator->() const { return std::get_if<0>(&m_state); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Only when !ok().
    const std::string& error() const { return std::get_if<1>(&m_state)->message; }
    Failure failure() const { return *std::get_if<1>(&m_state); }

private:
    std::variant<T, Failure> m_state;
};

template <> class Expected<void> {
public:
    Expected() = default;
    Expected(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return m_failure->message; }
    Failure failure() const { return *m_failure; }

private:
    std::optional<Failure> m_failure;
};

using Status = Expected<void>;

} // namespace revazavu
