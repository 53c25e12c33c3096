// Numbered object properties: the ids, the property mask and the typed value that carries one property.
#pragma once

#include "model/geometry.h"
#include "persistence/assign.h"
#include "platform/colors.h"
#include "platform/errors.h"
#include "platform/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace markplate {

enum TPropertyId : int {
    propName = 0,
    propPosition = 1,
    propStartPoint = 2,
    propEndPoint = 3,
    propAnchors = 4,
    propNoSideAnchors = 5,
    propLineWidth = 6,
    propLineColor = 7,
    propFillColor = 8,
    propLineStart = 9,
    propLineEnd = 10,
    propLineStyle = 11,
    propCornerRadius = 12,
    propTextXAlign = 13,
    propTextYAlign = 14,
    propLimitedXAlign = 15,
    propTextMargin = 16,
    propText = 17,
    propTextColor = 18,
    propLinkPoints = 19,
    propLayout = 20,
    propInnerBounds = 21,
    propAngle = 22,
    propBitmap = 23,
    propMask = 24,
    propMetafile = 25,
    propHalftone = 26,
    propAlpha = 27,
    propCurveType = 28,
    propGradientColor = 29,
};

constexpr int kPropertyCount = 30;

// Bit n set: the object supports property id n.
using TPropertyMask = uint32_t;

constexpr TPropertyMask PropertyBit(int id) {
    return id >= 0 && id < 32 ? (TPropertyMask{1} << id) : 0;
}
constexpr bool HasProperty(TPropertyMask mask, int id) {
    return (mask & PropertyBit(id)) != 0;
}

// A value of a picture property (bitmap, mask, metafile): shared, so that carriers such as the default
// style can hold it without copying the pixels.
using TPictureRef = std::shared_ptr<TAssignObject>;

// A value handed to a property read or write was of another kind than the property takes.
class EPropertyValue : public Exception {
public:
    using Exception::Exception;
};

// One property value. Numbers, colours, flags and bytes are 32-bit integers (colours keep their bit
// pattern); names and texts are strings; the others carry their own type.
class TPropertyValue {
public:
    using Storage = std::variant<std::monostate, int32_t, std::string, TRect, TPoint, TFloatPointArray, float,
                                 TPictureRef>;

    TPropertyValue() = default;
    TPropertyValue(int32_t value) : FValue(value) {}
    TPropertyValue(uint32_t value) : FValue(static_cast<int32_t>(value)) {}
    TPropertyValue(bool value) : FValue(int32_t{value ? 1 : 0}) {}
    TPropertyValue(std::string value) : FValue(std::move(value)) {}
    TPropertyValue(const char* value) : FValue(std::string(value)) {}
    TPropertyValue(const TRect& value) : FValue(value) {}
    TPropertyValue(const TPoint& value) : FValue(value) {}
    TPropertyValue(TFloatPointArray value) : FValue(std::move(value)) {}
    TPropertyValue(float value) : FValue(value) {}
    TPropertyValue(TPictureRef value) : FValue(std::move(value)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(FValue); }
    const Storage& Value() const { return FValue; }

    // Each accessor raises EPropertyValue when the value is of another kind.
    int32_t AsInt() const { return Get<int32_t>(); }
    TColor AsColor() const { return static_cast<TColor>(Get<int32_t>()); }
    bool AsBool() const { return Get<int32_t>() != 0; }
    const std::string& AsString() const { return Get<std::string>(); }
    const TRect& AsRect() const { return Get<TRect>(); }
    const TPoint& AsPoint() const { return Get<TPoint>(); }
    const TFloatPointArray& AsFloatPoints() const { return Get<TFloatPointArray>(); }
    float AsFloat() const { return Get<float>(); }
    const TPictureRef& AsPicture() const { return Get<TPictureRef>(); }

    friend bool operator==(const TPropertyValue&, const TPropertyValue&) = default;

private:
    template <class T> const T& Get() const {
        if (const T* value = std::get_if<T>(&FValue))
            return *value;
        throw EPropertyValue("Invalid property value");
    }

    Storage FValue;
};

} // namespace markplate
