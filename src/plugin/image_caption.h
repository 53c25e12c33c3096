// How the editor names the host's image: the window caption and the name kept inside the document.
#pragma once

#include <QString>

#include <string>

namespace markplate {

// The caption for an image name from the host (UTF-8, shown as it is): the name's last path component
// (after the last "/", "\" or ":") without its extension (from its last "." on), " - ", then BaseCaption;
// BaseCaption alone for an empty name.
QString ImageCaption(const std::string& ImageNameUtf8, const QString& BaseCaption);

} // namespace markplate
