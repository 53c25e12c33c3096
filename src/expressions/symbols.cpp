/*
 * Keeps symbols in a vector sorted by name, so that every lookup, insertion and removal starts
 * with the binary search in Lower. The table holds its symbols through shared pointers, which lets
 * one outlive its entry while somebody still uses it. The free functions at the end do the same
 * work on a given table, or on the process-wide one when passed null.
 */
#include "expressions/symbols.h"

#include <algorithm>

namespace markplate {

TSymbolTable::TSymbolTable(bool withStandardSymbols) {
    if (withStandardSymbols)
        AddStandardSymbols(*this);
}

std::vector<TSymbolTable::Item>::const_iterator TSymbolTable::Lower(std::string_view name) const {
    // Byte-wise comparison: names are case-sensitive.
    return std::lower_bound(FItems.begin(), FItems.end(), name,
                            [](const Item& item, std::string_view key) { return item.Name < key; });
}

int TSymbolTable::IndexOf(std::string_view name) const {
    auto found = Lower(name);
    // Lower returns the first name not less than the key, which may be a different, greater one.
    if (found == FItems.end() || found->Name != name)
        return -1;
    return static_cast<int>(found - FItems.begin());
}

std::shared_ptr<TSymbol> TSymbolTable::Find(std::string_view name) const {
    int index = IndexOf(name);
    return index < 0 ? nullptr : FItems[index].Symbol;
}

void TSymbolTable::Put(const std::string& name, std::shared_ptr<TSymbol> symbol) {
    auto found = Lower(name);
    auto index = found - FItems.begin();
    if (found != FItems.end() && found->Name == name) {
        // Swap first so that the old symbol is released only after the table is consistent again.
        std::shared_ptr<TSymbol> old = std::move(FItems[index].Symbol);
        FItems[index].Symbol = std::move(symbol);
        return;
    }
    // Inserting at the position Lower found keeps the order the binary search needs. Indices from
    // there on shift up by one.
    FItems.insert(FItems.begin() + index, Item{name, std::move(symbol)});
}

std::shared_ptr<TSymbol> TSymbolTable::Take(std::string_view name) {
    int index = IndexOf(name);
    if (index < 0)
        return nullptr;
    // Moved out before the erase, so the caller's pointer keeps the symbol alive.
    std::shared_ptr<TSymbol> symbol = std::move(FItems[index].Symbol);
    FItems.erase(FItems.begin() + index);
    return symbol;
}

// An index out of range is ignored.
void TSymbolTable::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    FItems.erase(FItems.begin() + index);
}

void TSymbolTable::Clear() {
    FItems.clear();
}

// User definitions are lost, but ErrorOnUndefined and StepLimit keep their settings.
void TSymbolTable::Reset() {
    Clear();
    AddStandardSymbols(*this);
}

// Built on the first call, so it is ready even for code that runs during static initialisation.
TSymbolTable& GlobalSymbolTable() {
    static TSymbolTable table(true);
    return table;
}

namespace {
TSymbolTable& Resolve(TSymbolTable* table) {
    return table ? *table : GlobalSymbolTable();
}
// Position 0 means unknown: these callers have a name but no expression text.
EExpressionError Undefined(std::string_view name) {
    return EExpressionError("Undefined symbol: " + std::string(name), 0);
}
} // namespace

void DefineSymbol(TSymbolTable* Table, const std::string& Name, std::unique_ptr<TSymbol> Symbol) {
    Resolve(Table).Put(Name, std::shared_ptr<TSymbol>(std::move(Symbol)));
}

// The pointer does not own the symbol and can dangle once the entry is replaced or removed;
// TSymbolTable::Find shares ownership instead.
TSymbol* FindSymbol(TSymbolTable* Table, std::string_view Name, bool MustExist) {
    TSymbolTable& table = Resolve(Table);
    int index = table.IndexOf(Name);
    if (index < 0) {
        if (MustExist)
            throw Undefined(Name);
        return nullptr;
    }
    return table.Symbol(index);
}

void RemoveSymbol(TSymbolTable* Table, std::string_view Name) {
    if (!Resolve(Table).Take(Name))
        throw Undefined(Name);
}

} // namespace markplate
