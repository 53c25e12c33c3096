// The library's two exported functions. Nothing else is visible outside it (exports.map), and no C++
// error crosses into the host: the session reports errors itself and answers 1.
#include "host/host_protocol.h"
#include "plugin/editing_session.h"
#include "plugin/host_link.h"

#define MARKPLATE_EXPORT __attribute__((visibility("default")))

extern "C" {

MARKPLATE_EXPORT int32_t MARKPLATE_HOST_CALL RegisterPlugin(TPluginCallback Callback) noexcept {
    try {
        return markplate::RegisterWithHost(Callback);
    } catch (...) {
        // Only a host callback that raised a C++ error gets here; the registration did not happen.
        return 0;
    }
}

MARKPLATE_EXPORT int32_t MARKPLATE_HOST_CALL ProcessImage(int32_t Action, TPluginImage* Image) noexcept {
    return markplate::ProcessImageSession(Action, Image);
}

} // extern "C"
