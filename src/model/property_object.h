// A property carrier: holds values by property id instead of attributes. The editor keeps its current
// drawing style in one, and collects the common values of several selected objects in another.
#pragma once

#include "model/base_object.h"

#include <array>

namespace markplate {

class TBaseObjectList;

class TPropertyObject : public TBaseObject {
public:
    // Ids that have been set, and their values.
    TPropertyMask FMask = 0;
    std::array<TPropertyValue, kPropertyCount> FValues;
    // The list whose selected objects are being edited together (not owned; may be null).
    TBaseObjectList* FList = nullptr;

    std::string ClassName() const override { return "TPropertyObject"; }

    // A set id returns its stored value; any other id behaves as for every object.
    TPropertyValue GetProperty(int Id) const override;
    // Stores the value and marks the id as set (ids outside 0..29 are ignored).
    void SetProperty(int Id, const TPropertyValue& Value) override;
    // Nothing beyond construction: a carrier has no defaults and no name.
    void InitNew(const TBaseObject* Template) override;
    std::unique_ptr<TBaseObject> CreateBlank() const override;
    // Carriers are not copied: always null.
    std::unique_ptr<TBaseObject> Clone() const override;
    TPropertyMask GetPropertyMask() const override { return FMask; }
    // Never written to files.
    TClassTag ClassTag() const override { return TClassTag::None; }

    // Forgets every stored value.
    void ClearProperties();
    // Refers to List and stores, for every selected object in list order, each id the object supports
    // that is not stored yet (so the first object that has a property supplies its value). A stored
    // position becomes the carrier's FRect.
    void CollectFromSelected(TBaseObjectList& List);
};

} // namespace markplate
