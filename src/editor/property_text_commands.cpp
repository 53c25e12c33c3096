// What "Properties..." and "Edit text..." do to the document once their dialogs were accepted.
#include "editor/editor_core.h"
#include "model/group_object.h"
#include "model/text_object.h"

#include <typeinfo>
#include <vector>

namespace markplate {

namespace {

// Collects the groups from List down to Obj, outermost first; false when Obj is not below List.
bool FindGroupPath(TBaseObjectList& List, const TBaseObject* Obj, std::vector<TGroupObject*>& Path) {
    for (int32_t i = 0; i < List.Count(); ++i) {
        TBaseObject* candidate = List.Object(i);
        if (candidate == Obj)
            return true;
        if (TBaseObjectList* members = candidate->MemberList()) {
            // Only groups have members.
            Path.push_back(static_cast<TGroupObject*>(candidate));
            if (FindGroupPath(*members, Obj, Path))
                return true;
            Path.pop_back();
        }
    }
    return false;
}

void SetText(TTextObject* Target, const std::string& Text) {
    if (Target != nullptr)
        Target->SetProperty(propText, TPropertyValue(Text));
}

} // namespace

TTextObject* TextMemberOf(TBaseObject* Obj) {
    // Only the text class and its kin hold a text.
    if (Obj != nullptr && Obj->HoldsText())
        return static_cast<TTextObject*>(Obj);
    TBaseObjectList* members = Obj != nullptr ? Obj->MemberList() : nullptr;
    if (members == nullptr)
        return nullptr;
    TTextObject* derived = nullptr;
    for (int32_t i = members->Count() - 1; i >= 0; --i) {
        TBaseObject* candidate = members->Object(i);
        if (!candidate->HoldsText())
            continue;
        auto* member = static_cast<TTextObject*>(candidate);
        if (typeid(*member) == typeid(TTextObject))
            return member;
        if (derived == nullptr)
            derived = member;
    }
    return derived;
}

TBaseObject* TEditorCore::TextEditSource() const {
    return FDocument.ActiveObject != nullptr ? FDocument.ActiveObject : FDocument.TreeObject;
}

bool TEditorCore::IsGroupMember(const TBaseObject* Obj) const {
    TDiagramLayer* layer = ActiveLayer();
    std::vector<TGroupObject*> path;
    return Obj != nullptr && layer != nullptr && FindGroupPath(*layer, Obj, path) && !path.empty();
}

void TEditorCore::PropertiesEdited(const TBaseObject* Member) {
    TDiagramLayer* layer = ActiveLayer();
    std::vector<TGroupObject*> path;
    if (Member != nullptr && layer != nullptr && FindGroupPath(*layer, Member, path)) {
        // Innermost first, so that each group fits members that already fit theirs.
        for (auto group = path.rbegin(); group != path.rend(); ++group)
            (*group)->UpdateGroupRect();
    }
    RecordChange("edit properties", true);
}

void TEditorCore::ApplyEditedText(TBaseObject* Source, const std::string& Text) {
    TDiagramLayer* layer = ActiveLayer();
    if (layer == nullptr)
        return;
    if (IsGroupMember(Source)) {
        SetText(TextMemberOf(Source), Text);
    } else {
        for (int32_t i = 0; i < layer->Count(); ++i) {
            TBaseObject* obj = layer->Object(i);
            if (obj->FSelected)
                SetText(TextMemberOf(obj), Text);
        }
    }
    RecordChange("Edit text", true);
}

} // namespace markplate
