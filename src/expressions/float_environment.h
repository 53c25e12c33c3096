// Evaluation runs with every floating-point exception masked, rounding to nearest and (on x87) the
// full 64-bit mantissa; the caller's environment comes back when the guard ends.
#pragma once

#include <cfenv>

namespace markplate {

class FloatEnvironmentGuard {
public:
    FloatEnvironmentGuard();
    ~FloatEnvironmentGuard();
    FloatEnvironmentGuard(const FloatEnvironmentGuard&) = delete;
    FloatEnvironmentGuard& operator=(const FloatEnvironmentGuard&) = delete;

private:
    std::fenv_t FSaved;
    unsigned short FSavedControlWord = 0;
};

} // namespace markplate
