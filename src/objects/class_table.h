// The table of classes that object records are read back as, by class tag.
#pragma once

#include "model/base_object.h"
#include "model/record_fields.h"

#include <memory>

namespace markplate {

// A blank object (as the loader creates it) of the class a tag is read back as; null for unknown tags.
std::unique_ptr<TBaseObject> CreateObjectOfClass(int Tag);
// The table as a reader takes it: file reads bring it along instead of relying on an installed one.
const TObjectFactory& StoredClasses();

} // namespace markplate
