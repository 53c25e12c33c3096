/*
 * Turns the class tag of a stored record into a new blank object, which the caller owns. Tags
 * without a case of their own go on to the line classes' factory, and readers receive the whole
 * mapping as one shared factory value.
 */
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
    switch (static_cast<TClassTag>(Tag)) {
    case TClassTag::Text:
        return std::make_unique<TTextObject>();
    case TClassTag::Rectangle:
        return std::make_unique<TRectangleObject>();
    case TClassTag::Ellipse:
        return std::make_unique<TEllipseObject>();
    case TClassTag::Bitmap:
        return std::make_unique<TBitmapObject>();
    case TClassTag::Metafile:
        return std::make_unique<TMetafileObject>();
    case TClassTag::Group:
        return std::make_unique<TGroupObject>();
    case TClassTag::Polygon:
        return std::make_unique<TPolygonObject>();
    case TClassTag::Flowchart:
        return std::make_unique<TFlowchartObject>();
    case TClassTag::InheritedLayer:
        return std::make_unique<TInheritedLayerObject>();
    // The raw number is handed on and the result returned unchanged, so null for an unknown tag
    // has to come from that call.
    default:
        // Straight lines and arrows, axis lines and connectors, curves.
        return CreateLineObjectFromTag(Tag);
    }
}

const TObjectFactory& StoredClasses() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for readers that hold it.
    static const TObjectFactory classes = &CreateObjectOfClass;
    return classes;
}

} // namespace markplate
