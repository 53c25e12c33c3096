// Feeds arbitrary text to the evaluator with a fresh symbol table: it must end with a value or an
// expression error, never crash, hang or leave the floating-point environment changed.
#include "expressions/evaluator.h"
#include "expressions/number_text.h"

#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace markplate;
    std::string text(reinterpret_cast<const char*>(data), size);
    TSymbolTable table;
    // A smaller work bound keeps each input quick; the bound itself is what is being exercised.
    table.StepLimit = 200'000;
    int rounding = std::fegetround();
    for (bool requireValue : {true, false}) {
        try {
            long double value = Evaluate(text, &table, requireValue);
            FormatResultLine(value);
        } catch (const EExpressionError& error) {
            if (error.Position < 0 || static_cast<size_t>(error.Position) > size + 1)
                std::abort();
        }
    }
    if (std::fegetround() != rounding)
        std::abort();
    return 0;
}
