// The message of the error an action raises, or "(no error)": lets a table of cases compare texts.
#pragma once

#include "platform/errors.h"

#include <string>

namespace markplate {

template <class F> std::string ErrorText(F&& Action) {
    try {
        Action();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "(no error)";
}

} // namespace markplate
