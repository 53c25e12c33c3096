// The expression evaluator: an operator-precedence parser that evaluates in extended precision while
// it reads, with definitions that stay in a symbol table.
#pragma once

#include "expressions/symbols.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace markplate {

// Evaluates Text with Table (null: the process-wide table). A text of definitions only raises
// "Value expected" when RequireValue is set and gives NaN otherwise.
long double Evaluate(const std::string& Text, TSymbolTable* Table = nullptr, bool RequireValue = true);

// Evaluates Text[Begin, End) as one complete expression; error positions refer to the whole Text.
// Meant for symbolic functions reading their arguments.
long double EvaluateSection(std::string_view Text, size_t Begin, size_t End, TSymbolTable& Table);

// The index of the first "," outside parentheses from Begin (when StopAtComma), else of the ")" that
// closes the enclosing call, else Text.size().
size_t FindArgumentEnd(std::string_view Text, size_t Begin, bool StopAtComma);

// The minimisation and root searches started from "num.Guess".
class TOptimizationFunction : public TSymbolicFunction {
public:
    enum TSearch { sArgMin, sMin, sRoot, sSolve };
    explicit TOptimizationFunction(TSearch search) : Search(search) {}
    long double Evaluate(std::string_view Text, size_t& Pos, TSymbolTable& Table) override;
    std::string ParameterText() const override;
    std::string Description() const override;
    std::string ClassName() const override { return "TOptimizationFunction"; }

    const TSearch Search;
};

// if(condition, trueVal, falseVal): only the chosen branch is evaluated.
class TIfFunction : public TSymbolicFunction {
public:
    long double Evaluate(std::string_view Text, size_t& Pos, TSymbolTable& Table) override;
    std::string ParameterText() const override { return "condition,trueVal,falseVal"; }
    std::string Description() const override { return "Conditional value"; }
    std::string ClassName() const override { return "TIfFunction"; }
};

// Charges work done outside the parser (a standard function's loop, say) to the evaluation running on
// this thread; raises EExpressionLimit when its budget is spent. Does nothing outside an evaluation.
void ChargeEvaluationWork(uint64_t Units);

// The search limits and the bound on nesting, fixed so that every text ends in bounded time and stack.
constexpr int MaxSearchIterations = 5000;
constexpr int MaxNestingDepth = 256;

// The work budget counts in units of about one value read. Everything else that can be repeated is
// charged in the same units, so that the budget bounds the time of any text.
constexpr uint64_t kCharactersPerWork = 8;    // characters read or scanned again
constexpr uint64_t kWorkPerTableEntries = 8;  // entries moved when a name is put in or taken out
constexpr uint64_t kWorkPerExpansion = 4;     // starting to read a stored text or a section again
constexpr uint64_t kWorkPerFailedTrial = 200; // a search trial that ends in an error
constexpr uint64_t kWorkPerUnwoundLevel = 16; // each nesting level that error leaves

} // namespace markplate
