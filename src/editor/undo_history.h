// The bounded history of snapshots of the active layer. Entry i holds the layer as it was before the change
// its description names; the entry at UndoCount() is the current state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace markplate {

class TDiagramLayer;
class TMemStream;

class TUndoHistory {
public:
    TUndoHistory();
    ~TUndoHistory();
    TUndoHistory(const TUndoHistory&) = delete;
    TUndoHistory& operator=(const TUndoHistory&) = delete;

    int32_t UndoCount() const { return FUndoCount; }
    int32_t RedoCount() const { return FRedoCount; }
    int32_t EntryCount() const { return static_cast<int32_t>(FEntries.size()); }
    const std::string& Description(int32_t Index) const;

    // Frees every entry; both counts become 0.
    void Clear();
    // With Length > 0, appends a snapshot of Layer with an empty description. A failed write appends nothing.
    void Push(const TDiagramLayer& Layer, int32_t Length);
    // Forgets the redo steps, names the current entry after the change (a trailing "..." removed), drops the
    // oldest entries beyond Length and appends the new state. With Length <= 0 only the redo steps go.
    // When the new snapshot cannot be written the history starts over from the layer as it is then, and
    // the error propagates.
    void Record(const TDiagramLayer& Layer, int32_t Length, const std::string& Description);
    // Direction -1 undoes, +1 redoes one step: the layer is emptied and read back from the entry. False
    // (nothing changed) when there is no step in that direction.
    bool Step(TDiagramLayer& Layer, int Direction);

    // "Undo" or "Undo <description>", and the same for "Redo", for the current position.
    std::string UndoHint() const;
    std::string RedoHint() const;

private:
    struct Entry {
        std::unique_ptr<TMemStream> Snapshot;
        std::string Description;
    };
    std::vector<Entry> FEntries;
    int32_t FUndoCount = 0;
    int32_t FRedoCount = 0;
};

} // namespace markplate
