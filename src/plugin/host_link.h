// The plug-in's link to its host: the callback the host registered, and what the plug-in asks through it.
#pragma once

#include "host/host_protocol.h"

#include <cstdint>
#include <string>

namespace markplate {

// The texts of the menu entry the plug-in registers.
inline constexpr const char* PluginCategoryText = "Plugins";
inline constexpr const char* PluginCaptionText = "Text and vector graphics";
inline constexpr const char* PluginDescriptionText = "Add text and vector grahics to the bitmap";

// The process-wide callback cell: empty until the host registers, replaced by every later registration.
TPluginCallback HostCallback();

// Stores Callback in the cell and, when it is not null, registers the menu entry through it (code 1);
// returns the host's answer, or 0 for a null callback.
int32_t RegisterWithHost(TPluginCallback Callback);

// Asks the host for its main window (code 4): an X11 window id, 0 for none.
uint32_t AskHostMainWindow(TPluginCallback Callback);

// The name the host lists for the image whose pixel memory is Pixels (code 3), as the host wrote it
// (UTF-8); empty when the host lists no such image.
std::string LookUpImageName(TPluginCallback Callback, const void* Pixels);

} // namespace markplate
