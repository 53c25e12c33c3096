// The table of classes that object records are read back as, by class tag.
#pragma once

#include "model/base_object.h"

#include <memory>

namespace markplate {

// A blank object (as the loader creates it) of the class a tag is read back as; null for unknown tags.
std::unique_ptr<TBaseObject> CreateObjectOfClass(int Tag);
// Makes the object lists read records through this table. Idempotent.
void InstallClassTable();

} // namespace markplate
