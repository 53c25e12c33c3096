/*
 * Keeps serialized layers in a list with a position in it: FUndoCount is both the number of undo
 * steps and the index of the current state. Push stores the starting state after a Clear, Record
 * follows a change, and Step moves the position and reloads the layer from the entry there. Used
 * in that order, the list holds FUndoCount + FRedoCount + 1 entries.
 */
#include "editor/undo_history.h"

#include "model/diagram.h"
#include "persistence/mem_stream.h"

#include <algorithm>

namespace markplate {

TUndoHistory::TUndoHistory() = default;
TUndoHistory::~TUndoHistory() = default;

const std::string& TUndoHistory::Description(int32_t Index) const {
    return FEntries.at(static_cast<size_t>(Index)).Description;
}

void TUndoHistory::Clear() {
    FEntries.clear();
    FUndoCount = 0;
    FRedoCount = 0;
}

void TUndoHistory::Push(const TDiagramLayer& Layer, int32_t Length) {
    if (Length <= 0)
        return;
    auto stream = std::make_unique<TMemStream>();
    Layer.SaveToStream(*stream);
    FEntries.push_back(Entry{std::move(stream), {}});
}

void TUndoHistory::Record(const TDiagramLayer& Layer, int32_t Length, const std::string& Description) {
    // The redo entries lie behind the current one, so cutting them off the end makes the current
    // entry the last, which the naming through back() below relies on.
    if (FRedoCount > 0) {
        size_t drop = std::min<size_t>(static_cast<size_t>(FRedoCount), FEntries.size());
        FEntries.resize(FEntries.size() - drop);
        FRedoCount = 0;
    }
    if (Length <= 0)
        return;
    FUndoCount += 1;
    // With Length 2 and two undo steps there are three entries; the count goes to 3, drops back to
    // 2 as the oldest entry goes, and the push below makes three entries again.
    while (Length < FUndoCount) {
        FUndoCount -= 1;
        if (!FEntries.empty())
            FEntries.erase(FEntries.begin());
    }
    std::string text = Description;
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
        text.resize(text.size() - 3);
    if (!FEntries.empty())
        FEntries.back().Description = text;
    try {
        Push(Layer, Length);
    } catch (...) {
        // The counts already name a snapshot that does not exist; start over so that they match again.
        Clear();
        try {
            Push(Layer, Length);
        } catch (...) {
            Clear();
        }
        throw;
    }
}

bool TUndoHistory::Step(TDiagramLayer& Layer, int Direction) {
    int32_t available = Direction < 0 ? FUndoCount : FRedoCount;
    int32_t target = FUndoCount + Direction;
    if (available <= 0 || target < 0 || target >= EntryCount())
        return false;
    FUndoCount += Direction;
    FRedoCount -= Direction;
    TMemStream& stream = *FEntries[static_cast<size_t>(target)].Snapshot;
    Layer.Clear();
    // Writing the snapshot, or an earlier step to it, leaves the stream at its end.
    stream.Seek(0);
    Layer.LoadFromStreamVersion(stream, kDiagramFileVersion);
    return true;
}

std::string TUndoHistory::UndoHint() const {
    if (FUndoCount < 1)
        return "Undo";
    return "Undo " + Description(FUndoCount - 1);
}

std::string TUndoHistory::RedoHint() const {
    if (FRedoCount < 1)
        return "Redo";
    // An entry is named after the change that leads away from it, so the current entry names the
    // redo and the one before it the undo.
    return "Redo " + Description(FUndoCount);
}

} // namespace markplate
