/*
 * Runs the eval command through RunMarkplate and compares exit status, stdout and stderr with
 * exact expectations, once for a successful run and once for a table of failing ones.
 */
#include "cli_test.h"

#include <gtest/gtest.h>

namespace markplate::testing {
namespace {

TEST(EvalCommand, PrintsResultLinesWithDefinitionsCarryingOver) {
    // The second argument defines a, which the third still sees: 2 + 0,5 prints 2.5, so a decimal
    // comma is accepted.
    auto result = RunMarkplate({"eval", "255", ":a=2; a*128", "a+0,5", "1e-5", "-1", "num.root(x^2-2, x)"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "255     Hex: FF     Bin: 11111111\n"
                          "256     Hex: 100\n"
                          "2.5\n"
                          "1.00000000000000E-5\n"
                          "-1     Hex: FFFFFFFF\n"
                          "1.414213562373\n");
    EXPECT_TRUE(result.err.empty());
}

TEST(EvalCommand, ErrorsGiveMessageAndPositionOnStderr) {
    // Out holds what was printed before the failure: 1+1 keeps its line although 2+ fails at
    // position 3, one past its two characters.
    struct Case {
        std::vector<std::string> Arguments;
        std::string Out, Err;
    } cases[] = {
        {{"eval", "1+1", "2+"},
         "2     Hex: 2     Bin: 00000010\n",
         "markplate: Value expected at position 3\n"},
        {{"eval", "SIN(1)"}, "", "markplate: Undefined symbol: SIN at position 1\n"},
        {{"eval", ""}, "", "markplate: Expression is empty at position 0\n"},
        {{"eval"}, "", "markplate: eval needs at least one expression; see 'markplate --help'\n"},
    };
    for (const auto& c : cases) {
        auto result = RunMarkplate(c.Arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.Out);
        EXPECT_EQ(result.err, c.Err);
    }
}

} // namespace
} // namespace markplate::testing
