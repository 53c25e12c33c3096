#include "objects/class_table.h"

#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/group_object.h"
#include "model/object_list.h"
#include "model/polygon_object.h"
#include "model/rectangle_object.h"
#include "model/text_object.h"
#include "objects/bitmap_object.h"
#include "objects/inherited_layer_object.h"
#include "objects/line_classes.h"
#include "objects/metafile_object.h"

namespace markplate {

std::unique_ptr<TBaseObject> CreateObjectOfClass(int Tag) {
    switch (Tag) {
    case 1:
        return std::make_unique<TTextObject>();
    case 2:
        return std::make_unique<TRectangleObject>();
    case 3:
        return std::make_unique<TEllipseObject>();
    case 6:
        return std::make_unique<TBitmapObject>();
    case 7:
        return std::make_unique<TMetafileObject>();
    case 8:
        return std::make_unique<TGroupObject>();
    case 9:
        return std::make_unique<TPolygonObject>();
    case 10:
        return std::make_unique<TFlowchartObject>();
    case 12:
        return std::make_unique<TInheritedLayerObject>();
    default:
        // Straight lines and arrows (4), axis lines and connectors (5), curves (11).
        return CreateLineObjectFromTag(Tag);
    }
}

void InstallClassTable() {
    static const bool installed = [] {
        SetObjectFactory(&CreateObjectOfClass);
        return true;
    }();
    (void)installed;
}

} // namespace markplate
