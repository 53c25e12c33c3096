/*
 * Finds text in the diagram one hit at a time. FPosition remembers the object to look at next, so
 * each FindNext continues behind the last hit: first through the stencil, then page by page and
 * layer by layer. A hit is made active in the editor. FindNextText owns the search between calls
 * and replaces it when the text or the case option changes.
 */
#include "editor/text_search.h"

#include "editor/editor_core.h"
#include "model/text_markup.h"
#include "model/text_object.h"
#include "platform/codepage.h"

#include <utility>

namespace markplate {

TDiagramTextSearch::TDiagramTextSearch(TEditorCore& Editor, bool MatchCase, std::string Text)
    : FEditor(Editor), FText(std::move(Text)), FMatchCase(MatchCase) {
    // Reads FText, since Text has been moved from by now. FText stays as typed, so that
    // FindNextText can compare it with the next request.
    FNeedle = Cp1252ToQString(FText);
    if (!FMatchCase)
        FNeedle = FLocale.toUpper(FNeedle);
}

bool TDiagramTextSearch::TextContains(const std::string& Marked) const {
    // Only the searched text loses its markup; the needle is taken literally. Both sides are
    // upper-cased through the same locale.
    QString plain = Cp1252ToQString(StripMarkup(Marked, false));
    if (!FMatchCase)
        plain = FLocale.toUpper(plain);
    return plain.contains(FNeedle);
}

bool TDiagramTextSearch::Matches(TBaseObject& Obj) const {
    if (Obj.HoldsText())
        return TextContains(Obj.GetProperty(propText).AsString());
    // Groups are searched at any depth, but FindNext activates the outer object, not the member
    // that holds the text.
    if (TBaseObjectList* members = Obj.MemberList())
        for (int32_t i = 0; i < members->Count(); ++i)
            if (Matches(*members->Object(i)))
                return true;
    return false;
}

bool TDiagramTextSearch::FindNext() {
    TDiagramContainer& document = FEditor.Container();
    if (FPosition.Layer == -1) {
        if (TDiagramLayer* stencil = document.FStencil.get())
            while (FPosition.Object < stencil->Count()) {
                // The index moves on before the test, so a hit on object 2 leaves 3 for the next
                // call.
                TBaseObject* obj = stencil->Object(FPosition.Object++);
                if (Matches(*obj)) {
                    FEditor.SetActiveLayer(-1);
                    FEditor.SetActiveObject(obj);
                    return true;
                }
            }
        FPosition.Object = 0;
        FPosition.Layer = 0;
    }
    // Counts are read anew on every step: the user may have edited the document between two presses.
    while (FPosition.Page < document.Count()) {
        TDiagramPage& page = *document.Page(FPosition.Page);
        while (FPosition.Layer < page.Count()) {
            TDiagramLayer& layer = *page.Layer(FPosition.Layer);
            while (FPosition.Object < layer.Count()) {
                TBaseObject* obj = layer.Object(FPosition.Object++);
                if (Matches(*obj)) {
                    // From the outside in: the layer index counts within the page, and the object
                    // belongs to that layer.
                    FEditor.SetActivePage(FPosition.Page);
                    FEditor.SetActiveLayer(FPosition.Layer);
                    FEditor.SetActiveObject(obj);
                    return true;
                }
            }
            // Without this the next layer would be entered behind its first objects.
            FPosition.Object = 0;
            ++FPosition.Layer;
        }
        FPosition.Layer = 0;
        ++FPosition.Page;
    }
    // Layer is 0 by now, so another call on this search would skip the stencil. FindNextText drops
    // the search instead, and the next request starts with a new one.
    FPosition.Page = 0;
    return false;
}

bool FindNextText(TEditorCore& Editor, std::unique_ptr<TDiagramTextSearch>& Search, const std::string& Text,
                  bool MatchCase) {
    if (Search != nullptr && (Search->Text() != Text || Search->MatchCase() != MatchCase))
        Search.reset();
    if (Search == nullptr)
        Search = std::make_unique<TDiagramTextSearch>(Editor, MatchCase, Text);
    if (Search->FindNext())
        return true;
    Search.reset();
    return false;
}

} // namespace markplate
