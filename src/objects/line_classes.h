// The line classes' entries of the table of classes that object records are read through.
#pragma once

#include "model/base_object.h"

#include <memory>

namespace markplate {

// A blank straight line, axis line or curve for their tags; null for any other tag.
std::unique_ptr<TBaseObject> CreateLineObjectFromTag(int Tag);

} // namespace markplate
