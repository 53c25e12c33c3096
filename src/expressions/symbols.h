// Symbols of the expression evaluator and the sorted, case-sensitive table that owns them.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markplate {

class TSymbolTable;

// An evaluation error with the 1-based character position where it was found (0 when unknown).
class EExpressionError : public Exception {
public:
    EExpressionError(const std::string& message, int position) : Exception(message), Position(position) {}
    int Position;
};

// Raised when an expression exceeds the evaluator's nesting or work limits. Searches never treat it as
// a failed trial: it always ends the whole evaluation.
class EExpressionLimit : public EExpressionError {
public:
    using EExpressionError::EExpressionError;
};

enum TSymbolKind : uint8_t { skFunction = 0, skValue = 1, skExpression = 2, skSymbolic = 3 };

class TSymbol {
public:
    virtual ~TSymbol() = default;
    uint8_t Kind() const { return FKind; }
    virtual std::string ClassName() const = 0;

protected:
    explicit TSymbol(uint8_t kind) : FKind(kind) {}

private:
    uint8_t FKind;
};

class TSymbolFunction : public TSymbol {
public:
    virtual long double Call(TSymbolTable& Table, long double X) = 0;

protected:
    TSymbolFunction() : TSymbol(skFunction) {}
};

class TStandardFunction : public TSymbolFunction {
public:
    using Function = long double (*)(long double);
    TStandardFunction(Function function, std::string description)
        : Description(std::move(description)), FFunction(function) {}
    long double Call(TSymbolTable& Table, long double X) override;
    std::string ClassName() const override { return "TStandardFunction"; }

    const std::string Description;

private:
    Function FFunction;
};

// A function of one parameter defined by the user as ":f(x)=body".
class TExpressionFunction : public TSymbolFunction {
public:
    TExpressionFunction(std::string parameterName, std::string body, int sourcePosition)
        : ParameterName(std::move(parameterName)), Body(std::move(body)), SourcePosition(sourcePosition) {}
    long double Call(TSymbolTable& Table, long double X) override;
    std::string ClassName() const override { return "TExpressionFunction"; }

    const std::string ParameterName;
    const std::string Body;
    const int SourcePosition; // where the body started in the text that defined it
    bool Busy = false;
};

class TSymbolValue : public TSymbol {
public:
    explicit TSymbolValue(long double value) : TSymbol(skValue), Value(value) {}
    std::string ClassName() const override { return "TSymbolValue"; }
    long double Value;
};

// A value meant to be tuned by the user, such as the starting guess of the searches.
class TParameterValue : public TSymbolValue {
public:
    using TSymbolValue::TSymbolValue;
    std::string ClassName() const override { return "TParameterValue"; }
};

// A named expression, evaluated again each time the name is used (":name()=text").
class TSymbolExpression : public TSymbol {
public:
    TSymbolExpression(std::string text, int sourcePosition)
        : TSymbol(skExpression), Text(std::move(text)), SourcePosition(sourcePosition) {}
    virtual long double Evaluate(TSymbolTable& Table);
    std::string ClassName() const override { return "TSymbolExpression"; }

    const std::string Text;
    const int SourcePosition;
    bool Busy = false;
};

// A function that reads its own arguments from the expression text.
class TSymbolicFunction : public TSymbol {
public:
    // Reads the arguments from Text starting at the 0-based index Pos (just after "(") and leaves Pos on
    // the closing parenthesis. Text ends where the enclosing expression ends.
    virtual long double Evaluate(std::string_view Text, size_t& Pos, TSymbolTable& Table) = 0;
    virtual std::string ParameterText() const = 0;
    virtual std::string Description() const = 0;

protected:
    TSymbolicFunction() : TSymbol(skSymbolic) {}
};

class TSymbolTable {
public:
    explicit TSymbolTable(bool withStandardSymbols = true);

    // An unknown name is an error when set, the value 0 otherwise.
    bool ErrorOnUndefined = true;
    // Upper bound on the work of one evaluation, in units of about one value read (see evaluator.h for
    // what else is charged), so that any text ends within about a second. A search nested in a search
    // takes about a million units.
    uint64_t StepLimit = 25'000'000;

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Name(int index) const { return FItems.at(index).Name; }
    TSymbol* Symbol(int index) const { return FItems.at(index).Symbol.get(); }
    // The index of the name, or -1.
    int IndexOf(std::string_view name) const;
    std::shared_ptr<TSymbol> Find(std::string_view name) const;

    // Adds the symbol or replaces the one of that name. A replaced symbol that is still being evaluated
    // stays alive until that evaluation ends.
    void Put(const std::string& name, std::shared_ptr<TSymbol> symbol);
    // Removes the name and returns its symbol (null when absent).
    std::shared_ptr<TSymbol> Take(std::string_view name);
    void Delete(int index);
    void Clear();
    // Clears the table and adds the standard symbols again.
    void Reset();

private:
    struct Item {
        std::string Name;
        std::shared_ptr<TSymbol> Symbol;
    };
    std::vector<Item>::const_iterator Lower(std::string_view name) const;
    std::vector<Item> FItems;
};

// The process-wide table, filled with the standard symbols, with ErrorOnUndefined set.
TSymbolTable& GlobalSymbolTable();

// Adds the standard constants, functions and searches in their fixed order.
void AddStandardSymbols(TSymbolTable& table);

// A null Table means the process-wide table.
void DefineSymbol(TSymbolTable* Table, const std::string& Name, std::unique_ptr<TSymbol> Symbol);
// The symbol or null; with MustExist a missing name raises "Undefined symbol: NAME".
TSymbol* FindSymbol(TSymbolTable* Table, std::string_view Name, bool MustExist);
// A missing name raises "Undefined symbol: NAME".
void RemoveSymbol(TSymbolTable* Table, std::string_view Name);

} // namespace markplate
