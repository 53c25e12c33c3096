/*
 * Feeds short texts to the expression evaluator and compares the value, or the message and
 * position of the error, that comes back. Two case tables drive parameterised tests, one for
 * values and one for errors, and each case gets a fresh symbol table. The tests after them look at
 * what lasts beyond one call: definitions stay in the table, so where a test reuses a table the
 * order of its calls matters. The rest cover limits on nesting and work, the caller's
 * floating-point state and the random functions.
 */
#include "expressions/evaluator.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace markplate {
namespace {

constexpr long double Inf = std::numeric_limits<long double>::infinity();

struct ValueCase {
    const char* Text;
    // An infinite value here selects an exact comparison instead of one within Tolerance.
    long double Expected;
    // Applied after both values are converted to double. With 0, or with 1e-18 for results near 1,
    // the two must therefore be the same double.
    long double Tolerance = 0;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ValueCase. Without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.Text;
}

class EvaluatorValues : public ::testing::TestWithParam<ValueCase> {};

// The table is new for each case, so a definition such as :a=2 in one text cannot change the
// result of another.
TEST_P(EvaluatorValues, GivesTheValue) {
    TSymbolTable table;
    const ValueCase& c = GetParam();
    long double value = Evaluate(c.Text, &table);
    // Infinity minus infinity is NaN, which is within no tolerance, so infinite results are
    // compared with EXPECT_EQ.
    if (std::isinf(c.Expected))
        EXPECT_EQ(value, c.Expected) << c.Text;
    else
        EXPECT_NEAR(static_cast<double>(value), static_cast<double>(c.Expected),
                    static_cast<double>(c.Tolerance))
            << c.Text;
}

// Some rows settle a choice. 2^3^2 is (2^3)^2 = 64, and -2^2 is -(2^2) = -4. Hexadecimal numbers
// are signed 32-bit values, so $FFFFFFFF is -1. 3=3.0000000000000001 gives 1, so equality allows a
// small difference. round takes ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4. In ":x=1;
// :y=x+1; :x=10; y" the value of y is fixed at its definition and stays 2. In "if(0,1,2,5)" the
// last comma is a decimal point, so the else value is 2.5.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluatorValues,
    ::testing::Values(
        // Precedence and left associativity, including the power operator.
        ValueCase{"2+3*4", 14}, ValueCase{"(2+3)*4", 20}, ValueCase{"2^3^2", 64}, ValueCase{"8/2/2", 2},
        ValueCase{"10-4-3", 3}, ValueCase{"7%3", 1, 1e-15L}, ValueCase{"-7%3", -1, 1e-15L},
        ValueCase{"7.5%2", 1.5, 1e-15L}, ValueCase{"-2^2", -4}, ValueCase{"+2", 2}, ValueCase{"2*(-3)", -6},
        ValueCase{"1+1=2", 1}, ValueCase{"1=1|0", 1}, ValueCase{"2>1&1<2", 1}, ValueCase{"0&1", 0},
        ValueCase{"0|0", 0}, ValueCase{"1#2", 1}, ValueCase{"2#2", 0}, ValueCase{"3>3", 0},
        ValueCase{"3<4", 1}, ValueCase{"3=3.0000000000000001", 1}, ValueCase{"3>3.0000000000000001", 0},
        ValueCase{"1=1.001", 0}, ValueCase{"inf=inf", 1}, ValueCase{"1/0", Inf}, ValueCase{"-1/0", -Inf},
        ValueCase{" \t2\r\n+ 3 ", 5}, ValueCase{"((((1))))", 1}, ValueCase{"2*(3+4)^2", 98},
        // Numbers: hexadecimal, comma as decimal point, exponents, whatever the locale.
        ValueCase{"$FF", 255}, ValueCase{"$ff", 255}, ValueCase{"$FFFFFFFF", -1},
        ValueCase{"$80000000", -2147483648.0L}, ValueCase{"$7FFFFFFF", 2147483647},
        ValueCase{"$000000001", 1}, ValueCase{"1,5", 1.5}, ValueCase{"1e3", 1000},
        ValueCase{"2E-1", 0.2, 1e-18L}, ValueCase{"1.5e+2", 150}, ValueCase{".5", 0.5}, ValueCase{"5.", 5},
        ValueCase{"1e5000", Inf},
        // Standard symbols.
        ValueCase{"pi", 3.14159265358979323846L, 1e-18L}, ValueCase{"e", 2.71828182845904523536L, 1e-18L},
        ValueCase{"inf", Inf}, ValueCase{"kb+Mb+Gb", 1024.0L + 1048576 + 1073741824},
        ValueCase{"sin(pi/2)", 1, 1e-18L}, ValueCase{"cos(0)", 1}, ValueCase{"cot(pi/4)", 1, 1e-18L},
        ValueCase{"arctan(1)*4", 3.14159265358979323846L, 1e-18L}, ValueCase{"cosh(0)+sinh(0)+tanh(0)", 1},
        ValueCase{"arcsinh(0)+arccosh(1)+arctanh(0)", 0}, ValueCase{"log10(1000)", 3, 1e-18L},
        ValueCase{"log2(8)", 3}, ValueCase{"ln(e)", 1, 1e-18L}, ValueCase{"sqrt(16)", 4},
        ValueCase{"exp(0)", 1}, ValueCase{"fac(5)", 120}, ValueCase{"fac(0)", 1},
        ValueCase{"fac(4.0000001)", 24}, ValueCase{"fac(1e30)", Inf}, ValueCase{"abs(-3)", 3},
        ValueCase{"sign(-2)+sign(0)", -1}, ValueCase{"ceil(1.2)", 2}, ValueCase{"floor(-1.5)", -2},
        ValueCase{"round(2.5)", 2}, ValueCase{"round(3.5)", 4}, ValueCase{"round(-2.5)", -2},
        ValueCase{"frac(-2.5)", -0.5}, ValueCase{"bin(1011)", 11}, ValueCase{"bin(1111111111111111)", 65535},
        ValueCase{"bin(0)", 0}, ValueCase{"randn(0)", 0}, ValueCase{"num.Guess", 0.500000001L, 1e-18L},
        // Definitions carry over within the text.
        ValueCase{":a=2; a*5", 10}, ValueCase{":f(t)=t^2; f(3)", 9}, ValueCase{":k()=2*3; k+k", 12},
        ValueCase{":x=1; :y=x+1; :x=10; y", 2}, ValueCase{":t=5; :f(t)=t*2; f(3)+t", 11},
        ValueCase{":f(t)=t+1; :g(u)=f(u)*2; g(f(1))", 6}, ValueCase{":a=1\n;\n:b=2;\na+b;", 3},
        ValueCase{"2+:c=3;c", 5},
        // Conditional values evaluate only the chosen branch.
        ValueCase{"if(1, 5, 1/0)", 5}, ValueCase{"if(0, 0/0, 6)", 6}, ValueCase{"if(2>1, 10, 20)+1", 11},
        ValueCase{"if((1), (2), (3))", 2}, ValueCase{"if(0,1,2,5)", 2.5}, ValueCase{"if(1,if(0,1,2),3)", 2},
        // Searches from num.Guess.
        ValueCase{"num.root(x^2-2, x)", 1.41421356237309505L, 1e-9L},
        ValueCase{"num.argmin((x-3)^2, x)", 3, 1e-6L}, ValueCase{"num.min((x-3)^2+1, x)", 1, 1e-12L},
        ValueCase{"num.solve(2*x=6, x)", 3, 1e-9L},
        ValueCase{"num.solve(x^2 = 2, x)", 1.41421356237309505L, 1e-9L},
        ValueCase{"num.root(sqrt(x)-2, x)", 4, 1e-6L}, ValueCase{"num.min(x, x)", -Inf},
        ValueCase{"num.argmin(abs(x-1e-200), x)", 0}));

struct ErrorCase {
    const char* Text;
    const char* Message;
    // Counts characters from 1, so the @ in "2+@" is at 3. An error at the end of the text is one
    // past the last character: "2+" gives 3. The empty text gives 0.
    int Position;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.Text;
}

class EvaluatorErrors : public ::testing::TestWithParam<ErrorCase> {};

// The message and the position are both compared exactly, so rewording an error or reporting it
// one character later breaks rows of the table.
TEST_P(EvaluatorErrors, RaisesWithPosition) {
    TSymbolTable table;
    const ErrorCase& c = GetParam();
    try {
        long double value = Evaluate(c.Text, &table);
        // Reached only when Evaluate returns normally. ADD_FAILURE records the failure without
        // throwing, so the handler below does not run as well.
        ADD_FAILURE() << c.Text << " gave " << static_cast<double>(value);
    } catch (const EExpressionError& error) {
        EXPECT_EQ(std::string(error.what()), c.Message) << c.Text;
        EXPECT_EQ(error.Position, c.Position) << c.Text;
    }
}

// The position depends on the kind of error. A malformed number is reported at its start, as in
// "1+$G" at 3, while an invalid operation is reported after its operands, as in "0/0" at 4. An
// error inside a stored definition is reported where the evaluated text reads the symbol: in
// ":g()=g+1; g" that is the final g at 11, not the g in the body.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluatorErrors,
    ::testing::Values(
        ErrorCase{"", "Expression is empty", 0}, ErrorCase{"2+", "Value expected", 3},
        ErrorCase{"-", "Value expected", 2}, ErrorCase{"   ", "Value expected", 4},
        ErrorCase{"(2+)", "Value expected", 4}, ErrorCase{"()", "Value expected", 2},
        ErrorCase{":a=2;", "Value expected", 6}, ErrorCase{"2*-3", "Unexpected character: -", 3},
        ErrorCase{"*2", "Unexpected character: *", 1}, ErrorCase{"--2", "Unexpected character: -", 2},
        ErrorCase{"2+@", "Unexpected character: @", 3}, ErrorCase{"2)", "Unexpected character: )", 2},
        ErrorCase{"2;3", "Unexpected character: 3", 3}, ErrorCase{"2 3", "Operator expected", 3},
        ErrorCase{"2(3)", "Operator expected", 2}, ErrorCase{"0/0", "Invalid floating point operation", 4},
        ErrorCase{"sqrt(-1)", "Invalid floating point operation", 9},
        ErrorCase{"inf-inf+1", "Invalid floating point operation", 10},
        ErrorCase{"5%0", "Invalid floating point operation", 4}, ErrorCase{"$", "Invalid number format", 1},
        ErrorCase{"1+$G", "Invalid number format", 3}, ErrorCase{"$100000000", "Invalid number format", 1},
        ErrorCase{"1.2.3", "Invalid number format", 1}, ErrorCase{"1,5,3", "Invalid number format", 1},
        ErrorCase{"2e", "Invalid number format", 1}, ErrorCase{"1+.", "Invalid number format", 3},
        ErrorCase{"SIN(1)", "Undefined symbol: SIN", 1}, ErrorCase{"1+Pi", "Undefined symbol: Pi", 3},
        ErrorCase{"sin 1", "( expected", 5}, ErrorCase{"if 1", "( expected", 4},
        ErrorCase{":=3", "Name expected", 2}, ErrorCase{":1=3", "Name expected", 2},
        ErrorCase{":a+3", "= or ( expected", 3}, ErrorCase{":a()3", "= expected", 5},
        ErrorCase{":a(x 3", ") expected", 6}, ErrorCase{":a(", "Name expected", 4},
        ErrorCase{":a()= \t;", "Expression is empty", 6}, ErrorCase{":g()=g+1; g", "Recursive reference", 11},
        ErrorCase{":f(t)=f(t); 1+f(1)", "Recursive reference", 15},
        ErrorCase{":p()=q; :q()=p*2; q", "Recursive reference", 19}, ErrorCase{"fac(2.5)", "Undefined", 9},
        ErrorCase{"fac(-1)", "Undefined", 8}, ErrorCase{"bin(12)", "Invalid binary number", 8},
        ErrorCase{"bin(-1)", "Invalid binary number", 8},
        ErrorCase{"bin(11111111111111111)", "Max 16 bits in binary number", 23},
        ErrorCase{"if(1,2)", ", expected", 7}, ErrorCase{"if(1)", ", expected", 5},
        ErrorCase{"if(1,2, )", ") expected", 9}, ErrorCase{"if(1,2,3", ") expected", 9},
        ErrorCase{"if(0, 1, 2+)", "Value expected", 12}, ErrorCase{"if(1, 1/x, 2)", "Undefined symbol: x", 9},
        ErrorCase{"num.root(x^2-2)", ", expected", 15}, ErrorCase{"num.root(x^2-2, 3)", "Name expected", 17},
        ErrorCase{"num.root(x^2-2, x 1)", ") expected", 19},
        ErrorCase{"num.solve(x^2, x)", "= not found", 11},
        ErrorCase{"num.solve(x=1=2, x)", "Extra = found", 14},
        ErrorCase{"num.solve(x^2=-1, x)", "No solution found, try changing starting guess", 11},
        ErrorCase{"num.root(ln(x-1), x)", "Unable to evaluate guess: Invalid floating point operation", 17},
        ErrorCase{"num.min(y, x)", "Unable to evaluate guess: Undefined symbol: y", 9}));

TEST(Evaluator, DefinitionsStayInTheTableAndBindingsAreUndone) {
    // One table serves the whole test, so each call sees the definitions of the calls before it.
    TSymbolTable table;
    EXPECT_EQ(Evaluate(":a=2; a*5", &table), 10);
    EXPECT_EQ(Evaluate("a", &table), 2);
    EXPECT_EQ(Evaluate(":f(q)=q*q; f(4)", &table), 16);
    EXPECT_EQ(table.IndexOf("q"), -1); // the parameter did not exist before the call
    EXPECT_EQ(Evaluate("num.root(x-3, x)", &table), 3);
    EXPECT_EQ(table.IndexOf("x"), -1);
    // The root 3 plus the restored 7 makes 10. If the search left its own x behind, the sum would
    // be about 6.
    EXPECT_EQ(Evaluate(":x=7; num.root(x-3, x) + x", &table), 10); // the search put the old x back
    // Definitions made before an error remain.
    EXPECT_THROW(Evaluate(":z=4; 0/0", &table), EExpressionError);
    EXPECT_EQ(Evaluate("z", &table), 4);
    // Only definitions: NaN when no value is required.
    EXPECT_TRUE(std::isnan(Evaluate(":w=1;", &table, false)));
    EXPECT_EQ(Evaluate("w", &table), 1);
}

// In both texts the closing parenthesis ends the inner value definition, and what follows it is
// the value of the group. So the first g gives +1 = 1 and not 5+1 = 6. In h(2) the parameter is 2,
// the new h becomes 2*3 = 6, and the h after the parenthesis reads that 6. The stored body is
// replaced while it is still being evaluated, so it must outlive its own entry in the table.
TEST(Evaluator, RedefiningASymbolWhileItRunsIsSafe) {
    TSymbolTable table;
    // The expression symbol replaces itself by a value while being evaluated.
    EXPECT_EQ(Evaluate(":g()=(:g=5)+1; g", &table), 1);
    // The second read finds the value 5 that the first evaluation stored, not the expression.
    EXPECT_EQ(Evaluate("g", &table), 5);
    // A function redefines itself from its own body.
    // (a value definition consumes the closing parenthesis, so the name follows inside)
    EXPECT_EQ(Evaluate(":h(t)=if(1, (:h=t*3)h, 0); h(2)", &table), 6);
    EXPECT_EQ(Evaluate("h", &table), 6);
}

TEST(Evaluator, UndefinedNamesAreZeroWhenAllowed) {
    TSymbolTable table;
    // With the default setting an unknown name raises "Undefined symbol", as the error table
    // expects.
    table.ErrorOnUndefined = false;
    EXPECT_EQ(Evaluate("foo+1", &table), 1);
}

TEST(Evaluator, UnknownSymbolKindIsAnError) {
    class OddSymbol : public TSymbol {
    public:
        // The evaluator has no handling for kind 7, so reading this symbol has to end in an error
        // and not in some value.
        OddSymbol() : TSymbol(7) {}
        std::string ClassName() const override { return "OddSymbol"; }
    };
    TSymbolTable table;
    DefineSymbol(&table, "odd", std::make_unique<OddSymbol>());
    try {
        Evaluate("1+odd", &table);
        ADD_FAILURE();
    } catch (const EExpressionError& error) {
        EXPECT_STREQ(error.what(), "Unknown symbol type: odd");
        // The start of the name odd in "1+odd".
        EXPECT_EQ(error.Position, 3);
    }
}

TEST(Evaluator, MissingGuessIsAnError) {
    TSymbolTable table;
    // A new table already holds num.Guess, so it has to be taken out to reach this error.
    RemoveSymbol(&table, "num.Guess");
    EXPECT_THROW(
        {
            try {
                Evaluate("num.root(x, x)", &table);
            } catch (const EExpressionError& error) {
                EXPECT_STREQ(error.what(), "Guess undefined");
                // Thrown on after the message check so that the surrounding EXPECT_THROW can check
                // the type too.
                throw;
            }
        },
        EExpressionError);
    // A guess that is not a value is just as unusable; a new guess changes the search's start.
    Evaluate(":num.Guess()=1", &table, false);
    // The empty parentheses made num.Guess an expression symbol, and a search accepts only a value
    // symbol as its guess.
    EXPECT_THROW(Evaluate("num.root(x, x)", &table), EExpressionError);
    Evaluate(":num.Guess=-3", &table, false);
    // Starting from -3 the search ends at the negative root. From the built-in guess near 0.5 the
    // same text gives +1.414, as in the value table.
    EXPECT_NEAR(static_cast<double>(Evaluate("num.root(x^2-2, x)", &table)), -1.41421356237, 1e-9);
}

TEST(Evaluator, BoundsNestingAndWork) {
    TSymbolTable table;
    // Parsing this by unbounded recursion could exhaust the stack, so the evaluator must stop at a
    // depth of its own and raise an error.
    std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    try {
        Evaluate(deep, &table);
        ADD_FAILURE();
    } catch (const EExpressionError& error) {
        EXPECT_STREQ(error.what(), "Expression nested too deeply");
    }
    // The nesting limit must still leave room for ordinary texts: 100 levels have to pass.
    std::string shallow = std::string(100, '(') + "1" + std::string(100, ')');
    EXPECT_EQ(Evaluate(shallow, &table), 1);

    // Each symbol is the one before it plus 1, so a50 is 1 + 50 = 51 by way of 50 nested
    // evaluations. The bodies are stored without being evaluated, so defining all 2000 succeeds
    // and only reading a2000 goes too deep.
    std::string chain = ":a0=1;";
    for (int i = 1; i <= 2000; ++i)
        chain += ":a" + std::to_string(i) + "()=a" + std::to_string(i - 1) + "+1;";
    Evaluate(chain, &table, false);
    EXPECT_EQ(Evaluate("a50", &table), 51);
    EXPECT_THROW(Evaluate("a2000", &table), EExpressionLimit);

    // Each definition doubles the work of the last: the step limit ends it.
    std::string doubling = ":b0()=1;";
    // The value of b at level i is 2 to the power i, and so is the number of times b0 is read. b10
    // takes 1024 such reads and fits in the limit of 1,000,000, while b60 would take about 10 to
    // the power 18.
    for (int i = 1; i <= 60; ++i)
        doubling +=
            ":b" + std::to_string(i) + "()=b" + std::to_string(i - 1) + "+b" + std::to_string(i - 1) + ";";
    table.StepLimit = 1'000'000;
    Evaluate(doubling, &table, false);
    EXPECT_EQ(Evaluate("b10", &table), 1024);
    try {
        Evaluate("b60", &table);
        ADD_FAILURE();
    } catch (const EExpressionLimit& error) {
        EXPECT_STREQ(error.what(), "Expression too complex");
    }
    // Nested searches are not mistaken for failed trials: the limit ends the evaluation.
    EXPECT_THROW(Evaluate("num.min(num.min(num.min(x+y+z, z), y), x)", &table), EExpressionLimit);
}

// Builds definitions whose text grows by one line per level while the work to read the last one
// doubles. Doubling("a", "1", 2) gives ":a0()=1;:a1()=a0+a0;:a2()=a1+a1;", and a2 is then 4. The
// empty parentheses matter: they make every read evaluate the body again, where a plain value
// would be computed once. The result ends in a semicolon, so callers append the symbol to read.
std::string Doubling(const std::string& prefix, const std::string& first, int levels) {
    std::string text = ":" + prefix + "0()=" + first + ";";
    for (int i = 1; i <= levels; ++i) {
        std::string previous = prefix + std::to_string(i - 1);
        text += ":" + prefix + std::to_string(i) + "()=" + previous + "+" + previous + ";";
    }
    return text;
}

// The default budget ends the worst texts soon, yet leaves room for a search nested in a search.
TEST(Evaluator, DefaultBudgetEndsRunawayTextsAndKeepsNestedSearches) {
    // Three ways to run away: plain doubling, doubling with a function call at the bottom, and
    // nested searches over an expression that falls without end.
    for (std::string runaway :
         {Doubling("a", "1", 63) + "a63", ":f0(p)=p;" + Doubling("g", "f0(1)", 63) + "g63",
          std::string("num.min(num.min(num.min(-x-y-z, x), y), z)")}) {
        // StepLimit is left alone here, since the default is what is being tested.
        TSymbolTable table;
        try {
            Evaluate(runaway, &table);
            ADD_FAILURE() << runaway;
        } catch (const EExpressionLimit& error) {
            EXPECT_STREQ(error.what(), "Expression too complex");
        }
    }
    TSymbolTable table;
    // For a given x the inner minimum lies at y = (x+2)/2 and equals (x-2)^2/2, which is smallest
    // at x = 2.
    EXPECT_NEAR(static_cast<double>(Evaluate("num.argmin(num.min((x-y)^2+(y-2)^2, y), x)", &table)), 2.0,
                1e-3);
    // Sixteen doublings of 1 make 65536, an amount of work the default budget has to allow.
    EXPECT_NEAR(static_cast<double>(Evaluate(Doubling("a", "1", 16) + "a16", &table)), 65536, 0);
}

// Work that reads few values is charged all the same: each case gives its value with a large budget and
// runs out of a small one.
TEST(Evaluator, WorkBeyondValuesReadIsCharged) {
    // Twelve doublings read the bottom symbol 4096 times and all symbols together 8191 times, far
    // below a budget of 1,000,000. The cost is elsewhere: 4096 passes over 20,000 spaces come to
    // about 82 million characters, and 4096 times two factorials of 1700 to about 14 million
    // multiplications. If only values read were counted, the small budgets would not run out.
    struct Case {
        const char* what;
        std::string text;
        long double value;
        // Must be too small for the text and differ from the large budget, because the loop below
        // tells the two runs apart by this number.
        uint64_t smallBudget;
        // Number of unrelated symbols put in the table first, to make it large for the case that
        // binds a parameter 1024 times.
        int extraSymbols = 0;
    } cases[] = {
        {"stored text read again", Doubling("w", "1 +" + std::string(20000, ' ') + "0", 12) + "w12", 4096,
         1'000'000},
        {"a factorial's loop", Doubling("c", "fac(1700)/fac(1700)", 12) + "c12", 4096, 1'000'000},
        {"binding a parameter in a large table", ":f(p)=p;" + Doubling("g", "f(1)", 10) + "g10", 1024,
         1'000'000, 20000},
        {"search trials that fail", "num.argmin(if(x>0.6, 0/0, -x), x)", 0.6L, 5'000},
        {"arguments scanned again",
         Doubling("s", "if(1, 1, 1 +" + std::string(20000, ' ') + "0)", 12) + "s12", 4096, 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint64_t budget : {uint64_t(100'000'000), c.smallBudget}) {
            // A new table for each budget, so the second run starts without the definitions of the
            // first.
            TSymbolTable table;
            // The texts never read these names; they only add to the size of the table.
            for (int i = 0; i < c.extraSymbols; ++i)
                table.Put("q" + std::to_string(i), std::make_shared<TSymbolValue>(i));
            table.StepLimit = budget;
            if (budget == c.smallBudget) {
                EXPECT_THROW(Evaluate(c.text, &table), EExpressionLimit);
                continue;
            }
            EXPECT_NEAR(static_cast<double>(Evaluate(c.text, &table)), static_cast<double>(c.value), 1e-6);
        }
    }
}

TEST(Evaluator, RestoresTheFloatingPointEnvironment) {
    TSymbolTable table;
    // The reference result, taken before the rounding mode is changed.
    long double third = Evaluate("1/3", &table);
    std::fesetround(FE_UPWARD);
    // Starts from clear flags, so that any flag found at the end was left by the evaluations.
    std::feclearexcept(FE_ALL_EXCEPT);
    long double again = Evaluate("1/3", &table);
    EXPECT_EQ(Evaluate("1/0", &table), Inf);
    // Leaves by an exception, so the restoring has to work on that path as well as on a normal
    // return.
    EXPECT_THROW(Evaluate("0/0", &table), EExpressionError);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    // 1/0 and 0/0 would normally raise these two flags, and neither may reach the caller.
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID), 0);
    // The rounding mode belongs to the thread and would carry over into later tests. A failed
    // EXPECT does not leave the function, so this line is still reached after one.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(third, again); // evaluated with rounding to nearest both times
}

TEST(Evaluator, RandomFunctionsStayInTheirRange) {
    TSymbolTable table;
    // The range is half open: 0 may occur, 10 may not.
    for (int i = 0; i < 200; ++i) {
        long double value = Evaluate("rand(10)", &table);
        EXPECT_GE(value, 0);
        EXPECT_LT(value, 10);
    }
    long double sum = 0, squares = 0;
    for (int i = 0; i < 2000; ++i) {
        long double value = Evaluate("randn(2)", &table);
        sum += value;
        squares += value * value;
    }
    // With a deviation of 2, the mean of 2000 samples has a standard error of about 0.045. A
    // tolerance of 0.3 is more than six times that, so chance failures are very unlikely.
    EXPECT_NEAR(static_cast<double>(sum / 2000), 0.0, 0.3);
    // The expected mean is 0, so the root of the mean square estimates the standard deviation,
    // which is the argument of randn.
    EXPECT_NEAR(static_cast<double>(std::sqrt(squares / 2000)), 2.0, 0.3);
}

} // namespace
} // namespace markplate
