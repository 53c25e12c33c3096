#include "expressions/float_environment.h"

#if defined(__GLIBC__) && (defined(__i386__) || defined(__x86_64__))
#include <fpu_control.h>
#define MARKPLATE_X87_CONTROL 1
#endif

namespace markplate {

FloatEnvironmentGuard::FloatEnvironmentGuard() {
    // feholdexcept saves everything, clears the flags and masks all traps.
    std::feholdexcept(&FSaved);
    std::fesetround(FE_TONEAREST);
#ifdef MARKPLATE_X87_CONTROL
    fpu_control_t word;
    _FPU_GETCW(word);
    FSavedControlWord = static_cast<unsigned short>(word);
    word = static_cast<fpu_control_t>((word & ~_FPU_EXTENDED) | _FPU_EXTENDED);
    _FPU_SETCW(word);
#endif
}

FloatEnvironmentGuard::~FloatEnvironmentGuard() {
#ifdef MARKPLATE_X87_CONTROL
    fpu_control_t word = FSavedControlWord;
    _FPU_SETCW(word);
#endif
    // Flags raised while evaluating are of no interest to the caller: restore, do not merge.
    std::fesetenv(&FSaved);
}

} // namespace markplate
