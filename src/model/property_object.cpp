/*
 * Keeps property values in an array indexed by id, with a bit mask that tells which entries count.
 * Collecting from a selection adds only ids the mask lacks, so values stored earlier win unless
 * ClearProperties is called first.
 */
#include "model/property_object.h"

#include "model/object_list.h"

namespace markplate {

TPropertyValue TPropertyObject::GetProperty(int Id) const {
    if (Id >= 0 && Id < kPropertyCount && HasProperty(FMask, Id))
        return FValues[static_cast<size_t>(Id)];
    return TBaseObject::GetProperty(Id);
}

void TPropertyObject::SetProperty(int Id, const TPropertyValue& Value) {
    if (Id < 0 || Id >= kPropertyCount)
        return;
    FMask |= PropertyBit(Id);
    FValues[static_cast<size_t>(Id)] = Value;
}

void TPropertyObject::InitNew(const TBaseObject*) {}

std::unique_ptr<TBaseObject> TPropertyObject::CreateBlank() const {
    return std::make_unique<TPropertyObject>();
}

std::unique_ptr<TBaseObject> TPropertyObject::Clone() const {
    return nullptr;
}

void TPropertyObject::ClearProperties() {
    FMask = 0;
    FValues = {};
}

void TPropertyObject::CollectFromSelected(TBaseObjectList& List) {
    FList = &List;
    for (int32_t i = 0; i < List.Count(); ++i) {
        const TBaseObject* obj = List.Object(i);
        if (!obj->FSelected)
            continue;
        // If the first object supplies ids 6 and 7 and the second supports 7 and 8, only 8 is
        // taken from the second.
        TPropertyMask missing = obj->GetPropertyMask() & ~FMask;
        for (int id = 0; id < kPropertyCount; ++id)
            if (HasProperty(missing, id))
                SetProperty(id, obj->GetProperty(id));
    }
    if (HasProperty(FMask, propPosition)) {
        const TPropertyValue& position = FValues[propPosition];
        // A position stored as another kind is passed over without an exception, and FRect keeps
        // its value.
        if (const TRect* rect = std::get_if<TRect>(&position.Value()))
            FRect = *rect;
    }
}

} // namespace markplate
