// The constants, functions and searches every symbol table starts with.
#include "expressions/evaluator.h"
#include "expressions/symbols.h"

#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace markplate {

namespace {

// Each thread seeds its own engine on first use and then continues that sequence, so drawing
// numbers needs no lock.
std::mt19937_64& RandomEngine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

long double Factorial(long double x) {
    long double n = RoundHalfEven(x);
    // Written as !(x >= 0) so that NaN is refused as well. The tolerance lets a slightly inexact
    // integer through: 4.9999999 counts as 5 and gives 120, while 4.5 throws.
    if (!(x >= 0) || !std::isfinite(x) || std::fabs(x - n) > 0.000001L)
        throw Exception("Undefined");
    // Past about 1754 the product is infinite; stopping there keeps huge arguments from looping.
    // Four multiplications cost about as much as reading one value.
    ChargeEvaluationWork(static_cast<uint64_t>(std::min(n, 1755.0L)) / 4);
    long double product = 1;
    // For 0 and 1 the loop does not run and the result is 1. Once the product overflows, infinity
    // is returned rather than an error.
    for (long double k = 2; k <= n && std::isfinite(product); k += 1)
        product *= k;
    return product;
}

// Takes the decimal digits of the rounded argument as binary digits: the number 101 gives 5. A
// negative argument throws, because its "-" is neither 0 nor 1.
long double Binary(long double x) {
    std::string digits = std::to_string(Round64(x));
    if (digits.size() > 16)
        throw Exception("Max 16 bits in binary number");
    long double value = 0;
    for (char digit : digits) {
        if (digit != '0' && digit != '1')
            throw Exception("Invalid binary number");
        // Each digit doubles what came before and adds itself: 1, 0, 1 runs through 1, 2 and 5.
        value = value * 2 + (digit - '0');
    }
    return value;
}

// NaN fails both comparisons and gives 0.
long double Sign(long double x) {
    return x > 0 ? 1.0L : x < 0 ? -1.0L : 0.0L;
}

// Scales a draw from [0, 1) by x, so a negative x gives numbers between x and 0.
long double Uniform(long double x) {
    std::uniform_real_distribution<long double> distribution(0.0L, 1.0L);
    long double u = distribution(RandomEngine());
    // nextafter gives the largest long double below 1, the closest value that still respects the
    // open upper bound.
    if (u >= 1.0L) // guards the rare rounding of the generator onto the upper bound
        u = std::nextafter(1.0L, 0.0L);
    return x * u;
}

// The distribution is built anew on each call, so only the engine carries state from one draw to
// the next.
long double Gaussian(long double x) {
    std::normal_distribution<long double> distribution(0.0L, 1.0L);
    return x * distribution(RandomEngine());
}

void Value(TSymbolTable& table, const char* name, long double value) {
    table.Put(name, std::make_shared<TSymbolValue>(value));
}

// Takes a plain function pointer, so a lambda passed here must not capture anything.
void Function(TSymbolTable& table, const char* name, TStandardFunction::Function function,
              const char* description = "") {
    table.Put(name, std::make_shared<TStandardFunction>(function, description));
}

} // namespace

// Every entry goes through Put, so on a table already in use this overwrites symbols of the same
// names and leaves the others. TSymbolTable::Reset clears first for that reason. The order of the
// calls does not affect lookups, as the table sorts by name.
void AddStandardSymbols(TSymbolTable& table) {
    Value(table, "pi", std::numbers::pi_v<long double>);
    Value(table, "e", std::numbers::e_v<long double>);
    Value(table, "inf", INFINITY);
    Value(table, "kb", 1024.0L);
    Value(table, "Mb", 1048576.0L);
    Value(table, "Gb", 1073741824.0L);
    // The <cmath> functions report a bad argument through their result, not by throwing: sqrt(-1)
    // gives NaN and ln(0) negative infinity. Factorial and Binary throw instead.
    Function(table, "sin", [](long double x) { return std::sin(x); });
    Function(table, "cos", [](long double x) { return std::cos(x); });
    Function(table, "tan", [](long double x) { return std::tan(x); });
    Function(table, "cot", [](long double x) { return 1.0L / std::tan(x); });
    Function(table, "arctan", [](long double x) { return std::atan(x); });
    Function(table, "arccos", [](long double x) { return std::acos(x); });
    Function(table, "arcsin", [](long double x) { return std::asin(x); });
    Function(table, "sinh", [](long double x) { return std::sinh(x); });
    Function(table, "cosh", [](long double x) { return std::cosh(x); });
    Function(table, "tanh", [](long double x) { return std::tanh(x); });
    Function(table, "arccosh", [](long double x) { return std::acosh(x); });
    Function(table, "arcsinh", [](long double x) { return std::asinh(x); });
    Function(table, "arctanh", [](long double x) { return std::atanh(x); });
    Function(
        table, "log10", [](long double x) { return std::log10(x); }, "Base 10 logarithm");
    Function(
        table, "log2", [](long double x) { return std::log2(x); }, "Base 2 logarithm");
    Function(
        table, "ln", [](long double x) { return std::log(x); }, "Base e logarithm");
    Function(
        table, "sqrt", [](long double x) { return std::sqrt(x); }, "Square root");
    Function(
        table, "exp", [](long double x) { return std::exp(x); }, "e^x");
    Function(table, "fac", Factorial, "x!");
    Function(
        table, "abs", [](long double x) { return std::fabs(x); }, "|x|");
    Function(table, "sign", Sign);
    Function(
        table, "ceil", [](long double x) { return std::ceil(x); }, "Rounds up toward positive infinity");
    Function(
        table, "floor", [](long double x) { return std::floor(x); }, "Rounds toward negative infinity");
    Function(table, "round", RoundHalfEven, "Round to nearest integer");
    // trunc cuts toward zero, so the fraction keeps the sign of x: -1.25 gives -0.25.
    Function(
        table, "frac", [](long double x) { return x - std::trunc(x); }, "Fractional part of real number");
    Function(table, "rand", Uniform, "Random number in [0;x[");
    Function(table, "randn", Gaussian, "Gaussian random number, StdDev=x");
    Function(table, "bin", Binary, "Convert binary number");
    // The four searches share one class and differ only in the mode passed here. They are symbolic
    // functions, since a search must evaluate its argument text repeatedly, which a function
    // receiving one finished number could not do.
    table.Put("num.argmin", std::make_shared<TOptimizationFunction>(TOptimizationFunction::sArgMin));
    table.Put("num.min", std::make_shared<TOptimizationFunction>(TOptimizationFunction::sMin));
    table.Put("num.root", std::make_shared<TOptimizationFunction>(TOptimizationFunction::sRoot));
    table.Put("num.solve", std::make_shared<TOptimizationFunction>(TOptimizationFunction::sSolve));
    // An ordinary entry that can be replaced like any other; Reset brings this starting value
    // back.
    table.Put("num.Guess", std::make_shared<TParameterValue>(0.500000001L));
    // Symbolic for a different reason: the branch not chosen must stay unevaluated, so the
    // arguments cannot be computed before the call.
    table.Put("if", std::make_shared<TIfFunction>());
}

} // namespace markplate
