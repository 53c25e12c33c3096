// Drawing passes that show an object with some fields changed for a moment (no text, no outline, another
// line style) put the fields back however the drawing ends.
#pragma once

#include <utility>

namespace markplate {

// Gives Variable a value for the scope's lifetime and restores the old value on every exit, also when an
// exception passes.
template <class T> class ValueScope {
public:
    ValueScope(T& Variable, T Value)
        : variable_(Variable), saved_(std::exchange(Variable, std::move(Value))) {}
    ~ValueScope() { variable_ = std::move(saved_); }
    ValueScope(const ValueScope&) = delete;
    ValueScope& operator=(const ValueScope&) = delete;

private:
    T& variable_;
    T saved_;
};

} // namespace markplate
