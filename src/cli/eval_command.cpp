// markplate eval: evaluates expressions as the evaluator window does, definitions carrying over.
#include "cli/command.h"

#include "expressions/evaluator.h"
#include "expressions/number_text.h"

#include <iostream>

namespace markplate::cli {
namespace {

// Results go out one by one as the loop advances, so the first expression that fails ends the run
// with status 1: the results before it stay printed and later expressions are not evaluated.
int RunEval(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return Fail("eval needs at least one expression; see 'markplate --help'");
    TSymbolTable& table = GlobalSymbolTable();
    for (const auto& expression : arguments) {
        try {
            long double value = Evaluate(expression, &table, true);
            std::cout << FormatResultLine(value) << "\n";
        } catch (const EExpressionError& error) {
            std::cout.flush();
            return Fail(std::string(error.what()) + " at position " + std::to_string(error.Position));
        }
    }
    return 0;
}

// Constructing this static object is what adds the command to the registry; that list is a
// function-local static, so it exists whichever file is initialised first.
const CommandRegistration registration({"eval", "eval EXPRESSION...",
                                        "evaluate expressions in turn, definitions carrying over, and print "
                                        "each result with its Hex and Bin parts",
                                        RunEval});

} // namespace
} // namespace markplate::cli
