/*
 * Turns a class tag into a blank line object that the caller owns; a null result means the tag is
 * not one of the line classes handled here.
 */
#include "objects/line_classes.h"

#include "objects/axis_line_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"

namespace markplate {

std::unique_ptr<TBaseObject> CreateLineObjectFromTag(int Tag) {
    switch (static_cast<TClassTag>(Tag)) {
    case TClassTag::StraightLine:
        return std::make_unique<TStraightLineObject>();
    case TClassTag::AxisLine:
        return std::make_unique<TAxisLineObject>();
    case TClassTag::CurveLine:
        return std::make_unique<TCurveLineObject>();
    default:
        return nullptr;
    }
}

} // namespace markplate
