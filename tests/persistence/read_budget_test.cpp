/*
 * Checks the limits that a budget puts on what is read, and how a stream carries such a budget.
 * Charges add up in one budget object until one would pass its limit and raises an error with the
 * limit in its text. Scopes and nested reads find the budget through the stream, so code that
 * shares a stream shares the counts.
 */
#include "persistence/read_budget.h"

#include "persistence/mem_stream.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace markplate {
namespace {

TEST(ReadBudget, EachLimitStrikesJustPastItAndNamesWhatWasTooLarge) {
    TReadLimits limits;
    limits.Pages = 3;
    limits.Layers = 4;
    limits.Objects = 5;
    limits.PicturePixels = 600;
    limits.Nesting = 2;
    struct Case {
        const char* Name;
        std::function<void(TReadBudget&)> Charge;
        int Allowed; // charges that pass before the one that fails
        const char* Error;
    } cases[] = {
        {"pages", [](TReadBudget& b) { b.ChargePages(1); }, 3, "Too many pages (more than 3)"},
        {"layers", [](TReadBudget& b) { b.ChargeLayers(1); }, 4, "Too many layers (more than 4)"},
        {"objects", [](TReadBudget& b) { b.ChargeObjects(1); }, 5, "Too many objects (more than 5)"},
        {"pixels", [](TReadBudget& b) { b.ChargePicturePixels(10, 20); }, 3,
         "Pictures too large (10 x 20 pixels; more than 600 pixels in all)"},
        {"nesting", [](TReadBudget& b) { b.EnterNesting(); }, 2,
         "Groups nested too deeply (more than 2 levels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new budget for each case keeps earlier charges out of the next. The picture charge is
        // 10 x 20 = 200 pixels, so three reach 600 exactly and pass, and the fourth would make
        // 800.
        TReadBudget budget(limits);
        for (int i = 0; i < c.Allowed; ++i)
            ASSERT_EQ(ErrorText([&] { c.Charge(budget); }), "(no error)") << i;
        EXPECT_EQ(ErrorText([&] { c.Charge(budget); }), c.Error);
    }
}

TEST(ReadBudget, LeavingANestingLevelFreesIt) {
    TReadLimits limits;
    limits.Nesting = 1;
    TReadBudget budget(limits);
    for (int i = 0; i < 3; ++i) {
        budget.EnterNesting();
        // The refused entry must not count as a level: one LeaveNesting per round has to be enough
        // for the next EnterNesting to succeed.
        EXPECT_THROW(budget.EnterNesting(), EReadLimit);
        budget.LeaveNesting();
    }
}

TEST(ReadScope, SharesTheStreamsBudgetOrLendsItAFreshOneForItsLifetime) {
    TMemStream stream;
    EXPECT_EQ(stream.ReadBudget(), nullptr);
    {
        TReadScope outer(stream);
        ASSERT_NE(stream.ReadBudget(), nullptr);
        EXPECT_EQ(stream.ReadBudget(), &outer.Budget());
        TReadScope inner(stream);
        EXPECT_EQ(&inner.Budget(), &outer.Budget());
    }
    EXPECT_EQ(stream.ReadBudget(), nullptr);

    TReadLimits limits;
    limits.Nesting = 2;
    TReadBudget fileBudget(limits);
    // The stream holds a pointer to this budget, so the budget has to outlive its use; the nested
    // reads below charge it rather than a fresh one.
    stream.SetReadBudget(&fileBudget);
    {
        const TNestedRead first(stream);
        const TNestedRead second(stream);
        EXPECT_EQ(ErrorText([&] { TNestedRead third(stream); }),
                  "Groups nested too deeply (more than 2 levels)");
    }
    // Every level was left again, also the one that failed.
    const TNestedRead again(stream);
    const TNestedRead andAgain(stream);
    EXPECT_EQ(stream.ReadBudget(), &fileBudget);
}

} // namespace
} // namespace markplate
