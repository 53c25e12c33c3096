/*
 * Installs CreateObjectOfClass as the object factory and puts the previous factory back on
 * destruction.
 */
#include "objects/session.h"

#include "objects/class_table.h"

namespace markplate {

Session::Session() : FPreviousClasses(SetObjectFactory(&CreateObjectOfClass)) {}

Session::~Session() {
    SetObjectFactory(std::move(FPreviousClasses));
}

} // namespace markplate
