// The root of every object that can be copied from another object.
//
// A copy request goes to the target's Assign first; a target that does not know the source's class hands
// it to the source's AssignTo; when neither side knows the other the request fails with
// "Cannot assign <source class> to <target class>" and neither object changes.
#pragma once

#include "platform/errors.h"

#include <string>

namespace markplate {

class TAssignObject {
public:
    TAssignObject() = default;
    TAssignObject(const TAssignObject&) = default;
    TAssignObject& operator=(const TAssignObject&) = default;
    virtual ~TAssignObject() = default;

    // The class name used in error texts ("TLinearBitmap", "TRectangleObject", ...).
    virtual std::string ClassName() const { return "TAssignObject"; }

    // Makes this object a copy of Source. Overrides handle the classes they know and call the inherited
    // version for all others.
    virtual void Assign(const TAssignObject& Source);
    // Makes Dest a copy of this object. Overrides handle the target classes they know and call the
    // inherited version for all others.
    virtual void AssignTo(TAssignObject& Dest) const;

protected:
    // Raises the error for a pair of classes that cannot be copied into each other.
    [[noreturn]] static void AssignError(const TAssignObject& Source, const TAssignObject& Dest);
};

} // namespace markplate
