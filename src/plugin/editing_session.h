// One editing session per ProcessImage call: the host's image in the editor window, shown modally.
#pragma once

#include "host/host_protocol.h"

#include <cstdint>

namespace markplate {

// ProcessImage: 0 when the user applied the drawing to the image, 1 in every other case. Never raises:
// an error is reported with the error box (on stderr where the process cannot show a window) and answers
// 1. Only one session runs at a time; a call while one runs is refused.
int32_t ProcessImageSession(int32_t Action, TPluginImage* Image) noexcept;

} // namespace markplate
