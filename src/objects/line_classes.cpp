#include "objects/line_classes.h"

#include "objects/axis_line_object.h"
#include "objects/curve_line_object.h"
#include "objects/straight_line_object.h"

namespace markplate {

std::unique_ptr<TBaseObject> CreateLineObjectFromTag(int Tag) {
    switch (Tag) {
    case 4:
        return std::make_unique<TStraightLineObject>();
    case 5:
        return std::make_unique<TAxisLineObject>();
    case 11:
        return std::make_unique<TCurveLineObject>();
    default:
        return nullptr;
    }
}

} // namespace markplate
