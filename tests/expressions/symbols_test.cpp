/*
 * Pins down the symbol table through its own calls and through Evaluate, which stores the
 * definitions it meets in the table it is given. Lookups go by exact, case-sensitive name, and the
 * dynamic casts check which class each kind of symbol is stored as. The first three tests build
 * their own table; the last uses the process-wide one.
 */
#include "expressions/evaluator.h"
#include "expressions/symbols.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace markplate {
namespace {

TEST(SymbolTable, HoldsTheStandardSymbolsSortedAndCaseSensitive) {
    TSymbolTable table;
    EXPECT_EQ(table.Count(), 40);
    for (int i = 1; i < table.Count(); ++i)
        EXPECT_LT(table.Name(i - 1), table.Name(i));
    // Upper case sorts first byte-wise.
    EXPECT_EQ(table.Name(0), "Gb");
    EXPECT_GE(table.IndexOf("e"), 0);
    EXPECT_EQ(table.IndexOf("E"), -1);
    EXPECT_EQ(table.IndexOf("num.guess"), -1);

    // A reference cast throws std::bad_cast for the wrong class, so the cast is itself a check.
    // Passing true makes FindSymbol throw for an undefined name instead of returning null, which
    // allows the dereference.
    auto& guess = dynamic_cast<TParameterValue&>(*FindSymbol(&table, "num.Guess", true));
    EXPECT_EQ(guess.Value, 0.500000001L);
    EXPECT_EQ(dynamic_cast<TStandardFunction&>(*FindSymbol(&table, "abs", true)).Description, "|x|");
    EXPECT_EQ(dynamic_cast<TStandardFunction&>(*FindSymbol(&table, "sin", true)).Description, "");
    auto& solve = dynamic_cast<TSymbolicFunction&>(*FindSymbol(&table, "num.solve", true));
    EXPECT_EQ(solve.ParameterText(), "equation,x");
    EXPECT_EQ(solve.Description(), "Solve equation in x");
    auto& branch = dynamic_cast<TSymbolicFunction&>(*FindSymbol(&table, "if", true));
    EXPECT_EQ(branch.ParameterText(), "condition,trueVal,falseVal");
    EXPECT_EQ(FindSymbol(&table, "num.min", true)->Kind(), skSymbolic);
    EXPECT_EQ(FindSymbol(&table, "kb", true)->Kind(), skValue);
    EXPECT_EQ(FindSymbol(&table, "rand", true)->Kind(), skFunction);
}

TEST(SymbolTable, DefineFindRemoveAndReset) {
    TSymbolTable table;
    DefineSymbol(&table, "Zeta", std::make_unique<TSymbolValue>(1));
    DefineSymbol(&table, "Zeta", std::make_unique<TSymbolValue>(2)); // replaces
    // 40 standard symbols plus one Zeta: the second definition took the place of the first.
    EXPECT_EQ(table.Count(), 41);
    EXPECT_EQ(Evaluate("Zeta", &table), 2);
    EXPECT_EQ(FindSymbol(&table, "zeta", false), nullptr);
    try {
        FindSymbol(&table, "zeta", true);
        ADD_FAILURE();
    } catch (const EExpressionError& error) {
        EXPECT_STREQ(error.what(), "Undefined symbol: zeta");
    }
    EXPECT_THROW(RemoveSymbol(&table, "zeta"), EExpressionError);
    RemoveSymbol(&table, "pi");
    EXPECT_EQ(table.IndexOf("pi"), -1);
    // An empty parameter list, as in twice(), is stored as a TSymbolExpression; sq(x) becomes a
    // TExpressionFunction that keeps its parameter name.
    Evaluate(":k=7; :sq(x)=x*x; :twice()=k*2", &table, false);
    EXPECT_EQ(dynamic_cast<TSymbolExpression&>(*FindSymbol(&table, "twice", true)).Text, "k*2");
    auto& square = dynamic_cast<TExpressionFunction&>(*FindSymbol(&table, "sq", true));
    EXPECT_EQ(square.ParameterName, "x");
    EXPECT_EQ(square.Body, "x*x");
    table.Reset();
    EXPECT_EQ(table.Count(), 40);
    EXPECT_EQ(table.IndexOf("k"), -1);
    EXPECT_GE(table.IndexOf("pi"), 0);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
}

TEST(SymbolTable, StoredTextsAreTrimmedWithBreaksAsSpaces) {
    TSymbolTable table;
    // The line break inside the body of f becomes one space, while the tab in front and the CR LF
    // behind are trimmed away, giving "x + 1".
    Evaluate(":f(x) =\t x +\n1 \r\n;:g()=  2  ", &table, false);
    EXPECT_EQ(dynamic_cast<TExpressionFunction&>(*FindSymbol(&table, "f", true)).Body, "x + 1");
    EXPECT_EQ(dynamic_cast<TSymbolExpression&>(*FindSymbol(&table, "g", true)).Text, "2");
}

TEST(SymbolTable, GlobalTableRaisesOnUndefinedNames) {
    EXPECT_TRUE(GlobalSymbolTable().ErrorOnUndefined);
    // At least 40 rather than exactly 40, because other code in the process can add symbols to
    // this shared table.
    EXPECT_GE(GlobalSymbolTable().Count(), 40);
    EXPECT_EQ(Evaluate("2*kb"), 2048);
    EXPECT_THROW(Evaluate("no_such_name_here"), EExpressionError);
}

} // namespace
} // namespace markplate
