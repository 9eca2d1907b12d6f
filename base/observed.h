// A value with a change signal that fires only when the value really changes.
#pragma once

#include <sigc++/sigc++.h>

#include <functional>
#include <utility>

namespace kv {

template <class T>
class Observed {
public:
    Observed() = default;
    explicit Observed(T initial) : value_(std::move(initial)) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const { return value_; }
    const T& operator()() const { return value_; }
    const T* operator->() const { return &value_; }

    // Stores the value; notifies only when it differs from the current one.
    bool set(T value) {
        if (value == value_) return false;
        value_ = std::move(value);
        changed_.emit();
        return true;
    }
    Observed& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Changes a copy in place and stores it with set().
    template <class F>
    bool modify(F&& change) {
        T copy = value_;
        change(copy);
        return set(std::move(copy));
    }

    // Changes the value in place and notifies without comparing: for large
    // values whose change the caller knows of (a growing transcript).
    template <class F>
    void mutate(F&& change) {
        change(value_);
        changed_.emit();
    }

    sigc::connection observe(std::function<void()> slot) { return changed_.connect(std::move(slot)); }
    sigc::signal<void()>& changed() { return changed_; }

private:
    T value_{};
    sigc::signal<void()> changed_;
};

}  // namespace kv
