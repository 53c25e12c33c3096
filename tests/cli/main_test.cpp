/*
 * Checks the program's top-level options and its answer to an unknown command, through
 * RunMarkplate.
 */
#include "cli_test.h"

#include <gtest/gtest.h>

namespace markplate::testing {
namespace {

TEST(Cli, HelpAndVersion) {
    auto help = RunMarkplate({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: markplate COMMAND"), std::string::npos);
    auto version = RunMarkplate({"--version"});
    EXPECT_EQ(version.status, 0);
    // With start 0, rfind can match only at the beginning, so this tests the prefix and leaves the
    // version text free.
    EXPECT_EQ(version.out.rfind("markplate ", 0), 0u);
}

TEST(Cli, UnknownCommandIsOneLineOnStderr) {
    auto result = RunMarkplate({"frobnicate"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "markplate: unknown command 'frobnicate'; see 'markplate --help'\n");
    EXPECT_TRUE(result.out.empty());
}

} // namespace
} // namespace markplate::testing
