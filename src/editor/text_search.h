// "Find text...": a walk through the texts of every object of the document, the global stencil first, then
// the layers of each page, that activates the next object holding the searched text.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace markplate {

class TBaseObject;
class TEditorCore;

// The next object to test. Layer -1 is the document's global stencil layer.
struct TTextSearchPosition {
    int32_t Page = 0;
    int32_t Layer = -1;
    int32_t Object = 0;
};

class TDiagramTextSearch {
public:
    // A search of Editor's document from the start; Text is in the program's code page.
    TDiagramTextSearch(TEditorCore& Editor, bool MatchCase, std::string Text);

    const std::string& Text() const { return FText; }
    bool MatchCase() const { return FMatchCase; }
    const TTextSearchPosition& Position() const { return FPosition; }

    // Tests the objects from the stored position on. The first that holds the text becomes the active
    // object, on its page and layer, and true is returned. At the end of the document the position goes
    // back to the first page and false is returned.
    bool FindNext();

    // Whether Obj holds the text: a text object's text with its markup removed (both upper-cased first
    // unless the case must match), or any member of a group, nested groups included. Other objects never do.
    bool Matches(TBaseObject& Obj) const;

private:
    bool TextContains(const std::string& Marked) const;

    TEditorCore& FEditor;
    std::string FText;
    bool FMatchCase;
    QLocale FLocale;
    // The text as compared: upper-cased unless the case must match.
    QString FNeedle;
    TTextSearchPosition FPosition;
};

// One press of "Find next" with the dialog's text and option. A search made for another text or option is
// replaced, a missing one is created, and the next match is activated. After a miss the search is
// discarded, so that the next press starts from the beginning; false then (the caller tells the user).
bool FindNextText(TEditorCore& Editor, std::unique_ptr<TDiagramTextSearch>& Search, const std::string& Text,
                  bool MatchCase);

} // namespace markplate
