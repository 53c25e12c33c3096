/*
 * Computes the value of an expression text while reading it, without building a tree. Evaluate
 * starts a Parser on the text; stored texts and the arguments of "if" and the searches start
 * further parsers on the same symbol table. All evaluations nested on one thread share a single
 * context that counts depth and work, so a costly expression ends with EExpressionLimit however
 * its parts are spread over names. Definitions change the table as they are read, so a name must
 * be defined before the text that uses it is evaluated.
 */
#include "expressions/evaluator.h"

#include "expressions/float_environment.h"
#include "expressions/number_text.h"

#include <array>
#include <cmath>
#include <exception>
#include <utility>

namespace markplate {

namespace {

// Work and nesting of the evaluation running on this thread; shared by all nested texts.
struct EvaluationContext {
    int Depth = 0;
    uint64_t Steps = 0;
    uint64_t StepLimit = 0;
    uint64_t Unwound = 0; // nesting levels left by an error since a search last caught one
};

// Null while no evaluation runs; otherwise it points into the outermost ContextScope, which has to
// outlive all the work done under it.
thread_local EvaluationContext* CurrentContext = nullptr;

// Makes sure a context exists for the duration of an evaluation started from outside the parser.
class ContextScope {
public:
    explicit ContextScope(const TSymbolTable& table) {
        // Only the outermost scope installs its context. Nested evaluations find one in place and
        // go on spending the same budget, so calling a stored text does not reset the step count.
        if (!CurrentContext) {
            FOwn.StepLimit = table.StepLimit;
            CurrentContext = &FOwn;
            FOwner = true;
        }
    }
    ~ContextScope() {
        if (FOwner)
            CurrentContext = nullptr;
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    EvaluationContext FOwn;
    bool FOwner = false;
};

int PositionOf(size_t index) {
    // Positions count from 1. Capping the index first keeps the result within int: index 0 gives
    // 1, and a huge one gives 0x7FFFFFFF.
    return static_cast<int>(std::min<size_t>(index, 0x7FFFFFFE)) + 1;
}

[[noreturn]] void Fail(const std::string& message, size_t index) {
    throw EExpressionError(message, PositionOf(index));
}

class DepthGuard {
public:
    explicit DepthGuard(size_t index) {
        if (++CurrentContext->Depth > MaxNestingDepth) {
            // Undone by hand, because the destructor does not run for a guard whose constructor
            // throws.
            --CurrentContext->Depth;
            throw EExpressionLimit("Expression nested too deeply", PositionOf(index));
        }
    }
    ~DepthGuard() {
        --CurrentContext->Depth;
        if (std::uncaught_exceptions() > 0)
            ++CurrentContext->Unwound;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Charges work to the running evaluation; the evaluation ends when its budget is spent.
void CountWork(uint64_t units, size_t index) {
    EvaluationContext& context = *CurrentContext;
    context.Steps += units;
    if (context.Steps > context.StepLimit)
        throw EExpressionLimit("Expression too complex", PositionOf(index));
}

void CountStep(size_t index) {
    CountWork(1, index);
}

// Inserting or removing a name moves the table entries after it.
void CountTableChange(const TSymbolTable& table, size_t index) {
    CountWork(1 + static_cast<uint64_t>(table.Count()) / kWorkPerTableEntries, index);
}

class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : FBusy(busy) {
        // Stops a symbol whose text leads back to itself. After ":a()=a+1;", evaluating a sets its
        // flag, and reading a inside that text finds the flag set and throws. The failed guard
        // never reaches its destructor, so the flag still belongs to the outer evaluation.
        if (FBusy)
            throw EExpressionError("Recursive reference", 0);
        FBusy = true;
    }
    ~BusyGuard() { FBusy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& FBusy;
};

// Binds a name to a value symbol while a function call or a search runs, then restores what was there.
class NameBinding {
public:
    NameBinding(TSymbolTable& table, const std::string& name, long double value, size_t index)
        : FTable(table), FName(name), FBound(std::make_shared<TSymbolValue>(value)) {
        // Charged up front, twice: putting the name in now and taking it out again at the end.
        CountTableChange(table, index);
        CountTableChange(table, index);
        // Taken only after both charges have passed. If one of them threw later, the destructor
        // would not run and the old symbol would be lost from the table.
        FSaved = table.Take(name);
        FTable.Put(FName, FBound);
    }
    ~NameBinding() {
        // Puts back the earlier symbol even over a definition that the evaluated text made under
        // the same name.
        if (FSaved)
            FTable.Put(FName, std::move(FSaved));
        else
            FTable.Take(FName);
    }
    // Sets the bound value, binding it again if the text being evaluated redefined the name.
    void Set(long double value) {
        FBound->Value = value;
        if (FTable.Find(FName) != FBound)
            FTable.Put(FName, FBound);
    }
    NameBinding(const NameBinding&) = delete;
    NameBinding& operator=(const NameBinding&) = delete;

private:
    TSymbolTable& FTable;
    std::string FName;
    std::shared_ptr<TSymbol> FSaved;
    std::shared_ptr<TSymbolValue> FBound;
};

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameStart(char c) {
    return IsLetter(c) || c == '_';
}
bool IsNameChar(char c) {
    // A dot may continue a name but not start one: num.Guess is one name, while .5 is read as a
    // number.
    return IsNameStart(c) || IsDigit(c) || c == '.';
}
bool IsOperator(char c) {
    switch (c) {
    case '|':
    case '&':
    case '=':
    case '#':
    case '>':
    case '<':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
        return true;
    default:
        return false;
    }
}

// Higher numbers bind tighter. Equal ones are worked out from left to right, "^" included, so
// 2^3^2 is (2^3)^2 = 64.
int Precedence(char op) {
    switch (op) {
    case '|':
    case '&':
        return 1;
    case '=':
    case '#':
    case '>':
    case '<':
        return 2;
    case '+':
    case '-':
        return 3;
    case '*':
    case '/':
    case '%':
        return 4;
    case '^':
        return 5;
    default:
        return 0;
    }
}

bool EqualWithinTolerance(long double a, long double b) {
    if (a == b)
        return true; // also makes equal infinities equal
    // Relative to the smaller magnitude, with 1e-16 as the least: two numbers near 1000 may differ
    // by about 1e-13 and still count as equal. ">" and "<" use the same test, so numbers that are
    // "=" are neither.
    long double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-16L, 1e-16L);
    return std::fabs(a - b) <= tolerance;
}

long double Combine(long double a, char op, long double b) {
    switch (op) {
    case '|':
        return a != 0 || b != 0 ? 1 : 0;
    case '&':
        return a != 0 && b != 0 ? 1 : 0;
    case '=':
        return EqualWithinTolerance(a, b) ? 1 : 0;
    case '#':
        return EqualWithinTolerance(a, b) ? 0 : 1;
    case '>':
        return a > b && !EqualWithinTolerance(a, b) ? 1 : 0;
    case '<':
        return a < b && !EqualWithinTolerance(a, b) ? 1 : 0;
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    case '/':
        return a / b;
    case '%': {
        // The remainder comes from the fraction of the quotient and takes the sign of a: 7 and 3
        // give 0.333... * 3, which is 1 to within rounding, and -7 and 3 give -1. With b = 0 the
        // result is NaN, which the parser reports as an error.
        long double quotient = a / b;
        return (quotient - std::trunc(quotient)) * b;
    }
    case '^':
        return std::pow(a, b);
    default:
        return b;
    }
}

std::string TrimmedStatement(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    size_t first = result.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    size_t last = result.find_last_not_of(' ');
    result = result.substr(first, last - first + 1);
    if (!result.empty() && result.back() == ';')
        result.pop_back();
    return result;
}

class Parser {
public:
    // Keeps only a view, so the text must outlive the parser.
    Parser(std::string_view text, TSymbolTable& table) : FText(text), FTable(table) {}

    // Reads up to the end, a ")" or a ";" (consumed). Without a value: NaN when allowEmpty, else an error.
    long double Expression(size_t& pos, bool allowEmpty) {
        DepthGuard depth(pos);
        CountStep(pos); // a parenthesis or a function's argument costs about as much as a value
        struct Entry {
            char Op;
            long double Value;
        };
        // Each entry binds strictly tighter than the one below, so five levels and the base suffice.
        std::array<Entry, 11> stack;
        int top = 0;
        // The base entry is 0 and the first value is joined to it by "+" or by its sign, so -2^2
        // becomes 0 - (2^2) = -4.
        stack[0] = {0, 0};
        char pending = '+';
        bool expectValue = true, anyValue = false, signTaken = false;
        // Works out waiting operators that bind at least as tightly as the next one. For 2+3*4,
        // reading 3 folds 0+2 into the base; reading 4 leaves the "+" waiting, because "*" binds
        // tighter; the end then computes 3*4 = 12 and 2+12 = 14.
        auto reduce = [&](int precedence, size_t at) {
            while (top > 0 && Precedence(stack[top].Op) >= precedence) {
                stack[top - 1].Value = Combine(stack[top - 1].Value, stack[top].Op, stack[top].Value);
                --top;
                // Even a lone value is combined with the base 0, so a NaN returned by a function
                // is caught here and an expression that has a value never yields NaN.
                if (std::isnan(stack[top].Value))
                    Fail("Invalid floating point operation", at);
            }
        };
        while (true) {
            SkipWhite(pos);
            if (pos >= FText.size() || FText[pos] == ')' || FText[pos] == ';') {
                size_t end = pos;
                FTerminator = pos < FText.size() ? FText[pos] : 0;
                if (pos < FText.size())
                    ++pos;
                // "2+" and a lone sign are errors in any case. A text without a value passes only
                // when allowEmpty is set, for example one that holds nothing but definitions; its
                // result is NaN.
                if (expectValue && (anyValue || signTaken || !allowEmpty))
                    Fail("Value expected", end);
                if (!anyValue)
                    return NAN;
                reduce(1, end);
                return stack[0].Value;
            }
            char c = FText[pos];
            // A definition leaves the operator state alone, so the expression goes on after it:
            // ":a=2;a*3" gives 6.
            if (c == ':') {
                Definition(pos);
                continue;
            }
            if (IsOperator(c)) {
                if (expectValue) {
                    // One sign is accepted, and only before the first value. 2*-3 is therefore an
                    // error and has to be written 2*(-3), where the parenthesis starts an
                    // expression of its own.
                    if (anyValue || signTaken || (c != '+' && c != '-'))
                        Fail("Unexpected character: " + std::string(1, c), pos);
                    signTaken = true;
                } else {
                    expectValue = true;
                }
                pending = c;
                ++pos;
                continue;
            }
            if (!expectValue)
                Fail("Operator expected", pos);
            long double value = Value(pos);
            reduce(Precedence(pending), pos);
            if (top + 1 >= static_cast<int>(stack.size()))
                throw EExpressionLimit("Expression nested too deeply", PositionOf(pos));
            stack[++top] = {pending, value};
            expectValue = false;
            anyValue = true;
        }
    }

    // A complete expression from pos to the end; a ")" or text after a ";" is left over and an error.
    long double Complete(size_t pos, bool allowEmpty) {
        // Reading the text is work too: a stored text may be read again for every use of its name.
        CountWork(FText.size() > pos ? (FText.size() - pos) / kCharactersPerWork : 0, pos);
        long double value = Expression(pos, allowEmpty);
        // The outermost expression sets FTerminator last, after any nested one, so a ")" here has
        // no opening partner. It is already consumed, hence pos - 1.
        if (FTerminator == ')')
            Fail("Unexpected character: )", pos - 1);
        SkipWhite(pos);
        if (pos < FText.size())
            Fail("Unexpected character: " + std::string(1, FText[pos]), pos);
        return value;
    }

    void SkipWhite(size_t& pos) const {
        while (pos < FText.size() && IsWhite(FText[pos]))
            ++pos;
    }

    std::string Name(size_t& pos) const {
        size_t start = pos;
        while (pos < FText.size() && IsNameChar(FText[pos]))
            ++pos;
        return std::string(FText.substr(start, pos - start));
    }

private:
    long double Value(size_t& pos) {
        CountStep(pos);
        char c = FText[pos];
        if (c == '$')
            return HexNumber(pos);
        if (IsDigit(c) || c == '.' || c == ',')
            return Number(pos);
        if (c == '(') {
            ++pos;
            return Expression(pos, false);
        }
        if (IsNameStart(c))
            return NameValue(pos);
        Fail("Unexpected character: " + std::string(1, c), pos);
    }

    // Reads up to 32 bits and takes them as a signed number: $7FFFFFFF is 2147483647 and $FFFFFFFF
    // is -1.
    long double HexNumber(size_t& pos) {
        size_t start = pos++;
        uint64_t value = 0;
        size_t digits = 0;
        for (; pos < FText.size(); ++pos, ++digits) {
            char c = FText[pos];
            int digit = IsDigit(c)             ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0)
                break;
            value = value * 16 + static_cast<uint64_t>(digit);
            // Checked after every digit, so the 64-bit value cannot overflow; leading zeros do no
            // harm.
            if (value > 0xFFFFFFFFu)
                Fail("Invalid number format", start);
        }
        if (digits == 0)
            Fail("Invalid number format", start);
        return static_cast<long double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    }

    long double Number(size_t& pos) {
        size_t start = pos;
        CountStep(pos); // converting the digits costs about as much again as reading a value
        std::string run;
        bool commaSeen = false;
        while (pos < FText.size()) {
            char c = FText[pos];
            if (IsDigit(c) || c == '.' || c == 'E' || c == 'e') {
                run += c;
            } else if (c == ',') {
                // The first comma stands for the decimal point, so 2,5 becomes 2.5; later commas
                // are passed on for ParseDecimal to judge. A sign joins the run only right after
                // an "e", which makes 1e-5 one number but ends 1-5 at the minus.
                run += commaSeen ? ',' : '.';
                commaSeen = true;
            } else if ((c == '+' || c == '-') && !run.empty() && (run.back() == 'e' || run.back() == 'E')) {
                run += c;
            } else {
                break;
            }
            ++pos;
        }
        auto value = ParseDecimal(run);
        if (!value)
            Fail("Invalid number format", start);
        return *value;
    }

    long double NameValue(size_t& pos) {
        size_t start = pos;
        std::string name = Name(pos);
        // Holding the symbol keeps its text alive during the evaluation, even if that text
        // redefines the name and the table lets go of it.
        std::shared_ptr<TSymbol> symbol = FTable.Find(name);
        if (!symbol) {
            if (FTable.ErrorOnUndefined)
                Fail("Undefined symbol: " + name, start);
            return 0;
        }
        switch (symbol->Kind()) {
        case skValue:
            return static_cast<TSymbolValue&>(*symbol).Value;
        case skExpression:
            try {
                DepthGuard depth(start);
                return static_cast<TSymbolExpression&>(*symbol).Evaluate(FTable);
            } catch (EExpressionError& error) {
                // The stored text is not the text the user sees: point at the name instead.
                error.Position = PositionOf(start);
                // A bare throw keeps the error's own type, which the searches need to tell a spent
                // limit from an ordinary failure.
                throw;
            }
        case skFunction: {
            SkipWhite(pos);
            if (pos >= FText.size() || FText[pos] != '(')
                Fail("( expected", pos);
            ++pos;
            // The argument is finished before the function is marked busy, so f(f(2)) is two calls
            // in turn and not a recursion.
            long double argument = Expression(pos, false);
            CountStep(start); // some functions of extended precision take as long as several values
            try {
                DepthGuard depth(start);
                return static_cast<TSymbolFunction&>(*symbol).Call(FTable, argument);
            } catch (EExpressionError& error) {
                error.Position = PositionOf(start);
                throw;
            } catch (const std::exception& error) {
                Fail(error.what(), pos);
            }
        }
        case skSymbolic: {
            SkipWhite(pos);
            if (pos >= FText.size() || FText[pos] != '(')
                Fail("( expected", pos);
            ++pos;
            long double value;
            {
                DepthGuard depth(start);
                try {
                    // The function gets the text itself instead of a computed argument, and must
                    // leave pos on its closing ")". Its errors keep their positions, because it
                    // evaluates sections of this same text.
                    value = static_cast<TSymbolicFunction&>(*symbol).Evaluate(FText, pos, FTable);
                } catch (const EExpressionError&) {
                    throw;
                } catch (const std::exception& error) {
                    Fail(error.what(), pos);
                }
            }
            if (pos >= FText.size() || FText[pos] != ')')
                Fail(") expected", pos);
            ++pos;
            return value;
        }
        default:
            Fail("Unknown symbol type: " + name, start);
        }
    }

    // Reads what follows a ":". ":a=1+2;" computes 3 now and stores the value; ":g()=a+1;" and
    // ":f(x)=x*2;" store their text, which is evaluated anew at every use and sees the table as it
    // is then.
    void Definition(size_t& pos) {
        ++pos;
        SkipWhite(pos);
        if (pos >= FText.size() || !IsNameStart(FText[pos]))
            Fail("Name expected", pos);
        std::string name = Name(pos);
        SkipWhite(pos);
        if (pos < FText.size() && FText[pos] == '=') {
            ++pos;
            long double value = Expression(pos, false);
            CountTableChange(FTable, pos);
            FTable.Put(name, std::make_shared<TSymbolValue>(value));
            return;
        }
        if (pos >= FText.size() || FText[pos] != '(')
            Fail("= or ( expected", pos);
        ++pos;
        SkipWhite(pos);
        std::string parameter;
        if (pos < FText.size() && FText[pos] != ')') {
            if (!IsNameStart(FText[pos]))
                Fail("Name expected", pos);
            parameter = Name(pos);
            SkipWhite(pos);
            if (pos >= FText.size() || FText[pos] != ')')
                Fail(") expected", pos);
        } else if (pos >= FText.size()) {
            Fail("Name expected", pos);
        }
        ++pos;
        SkipWhite(pos);
        if (pos >= FText.size() || FText[pos] != '=')
            Fail("= expected", pos);
        ++pos;
        size_t bodyStart = pos;
        // The body is cut at the next ";" without being parsed, so a mistake in it shows only when
        // the name is used.
        size_t bodyEnd = FText.find(';', pos);
        if (bodyEnd == std::string_view::npos)
            bodyEnd = FText.size();
        pos = bodyEnd < FText.size() ? bodyEnd + 1 : bodyEnd;
        std::string body = TrimmedStatement(FText.substr(bodyStart, bodyEnd - bodyStart));
        if (body.empty())
            Fail("Expression is empty", bodyStart);
        CountTableChange(FTable, pos);
        if (parameter.empty())
            FTable.Put(name, std::make_shared<TSymbolExpression>(body, PositionOf(bodyStart)));
        else
            FTable.Put(name, std::make_shared<TExpressionFunction>(parameter, body, PositionOf(bodyStart)));
    }

    std::string_view FText;
    TSymbolTable& FTable;
    char FTerminator = 0; // what ended the expression that returned last
};

// The text of a stored symbol, evaluated as a whole.
long double EvaluateStored(const std::string& text, TSymbolTable& table) {
    ContextScope scope(table);
    // A flat charge for each use of a stored text. Ten definitions that each use the next one
    // twice already lead to about a thousand expansions, and this lets the budget stop such a
    // chain.
    CountWork(kWorkPerExpansion, 0);
    Parser parser(text, table);
    return parser.Complete(0, false);
}

// Flattens extreme results: 1e-120 becomes 0, and anything beyond 1e100 in size becomes an
// infinity of its sign. NaN becomes positive infinity.
long double CleanResult(long double value) {
    if (std::isnan(value) || value > 1e100L)
        return INFINITY;
    if (value < -1e100L)
        return -INFINITY;
    if (std::fabs(value) < 1e-100L)
        return 0;
    return value;
}

} // namespace

long double TStandardFunction::Call(TSymbolTable& /*Table*/, long double X) {
    return FFunction(X);
}

long double TExpressionFunction::Call(TSymbolTable& Table, long double X) {
    // Comes before the binding, so that a recursive call fails without touching the table. The
    // parameter is bound in the shared table, which makes it visible to the functions the body
    // calls as well.
    BusyGuard busy(Busy);
    NameBinding binding(Table, ParameterName, X, 0);
    return EvaluateStored(Body, Table);
}

long double TSymbolExpression::Evaluate(TSymbolTable& Table) {
    BusyGuard busy(Busy);
    return EvaluateStored(Text, Table);
}

// Returns the index of the first ")" without a partner, of a comma outside parentheses when
// StopAtComma is set, or the text's size if there is neither; callers have to check which it was.
// In "(1,2)+x,3)" from 0 the inner comma is skipped and the result is 7.
size_t FindArgumentEnd(std::string_view Text, size_t Begin, bool StopAtComma) {
    size_t end = Text.size();
    int depth = 0;
    for (size_t i = Begin; i < Text.size(); ++i) {
        char c = Text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                end = i;
                break;
            }
            --depth;
        } else if (c == ',' && depth == 0 && StopAtComma) {
            end = i;
            break;
        }
    }
    // Arguments are scanned once per call of "if" or a search, and a call may be repeated many times.
    if (CurrentContext && end > Begin)
        CountWork((end - Begin) / kCharactersPerWork, Begin);
    return end;
}

void ChargeEvaluationWork(uint64_t Units) {
    if (CurrentContext)
        CountWork(Units, 0);
}

long double EvaluateSection(std::string_view Text, size_t Begin, size_t End, TSymbolTable& Table) {
    ContextScope scope(Table);
    CountWork(kWorkPerExpansion, Begin);
    // Only the end is cut off. Keeping the text before Begin lets error positions count from the
    // start of Text, as the caller expects.
    Parser parser(Text.substr(0, std::min(End, Text.size())), Table);
    return parser.Complete(Begin, false);
}

long double Evaluate(const std::string& Text, TSymbolTable* Table, bool RequireValue) {
    // A null Table means the global one. An empty text is an error even when no value is required,
    // whereas one of blanks then gives NaN.
    TSymbolTable& table = Table ? *Table : GlobalSymbolTable();
    if (Text.empty())
        throw EExpressionError("Expression is empty", 0);
    FloatEnvironmentGuard environment;
    ContextScope scope(table);
    Parser parser(Text, table);
    return parser.Complete(0, !RequireValue);
}

std::string TOptimizationFunction::ParameterText() const {
    return Search == sSolve ? "equation,x" : "expression,x";
}

std::string TOptimizationFunction::Description() const {
    switch (Search) {
    case sArgMin:
        return "Find x that minimizes expression";
    case sMin:
        return "Minimum value for expression in x";
    case sRoot:
        return "Root of expression in x";
    case sSolve:
        return "Solve equation in x";
    }
    return {};
}

// Splits the arguments at the first outer comma, binds the variable to the guess and walks x
// towards smaller values of the objective, evaluating the expression's text again for every trial.
// Pos moves past the variable name, where the caller looks for ")".
long double TOptimizationFunction::Evaluate(std::string_view Text, size_t& Pos, TSymbolTable& Table) {
    ContextScope scope(Table);
    size_t begin = Pos;
    size_t comma = FindArgumentEnd(Text, begin, true);
    if (comma >= Text.size() || Text[comma] != ',')
        Fail(", expected", comma);
    Parser parser(Text, Table);
    size_t pos = comma + 1;
    parser.SkipWhite(pos);
    if (pos >= Text.size() || !IsNameStart(Text[pos]))
        Fail("Name expected", pos);
    std::string variable = parser.Name(pos);
    parser.SkipWhite(pos);
    Pos = pos;

    std::shared_ptr<TSymbol> guessSymbol = Table.Find("num.Guess");
    if (!guessSymbol || guessSymbol->Kind() != skValue)
        Fail("Guess undefined", begin);
    long double guess = static_cast<TSymbolValue&>(*guessSymbol).Value;

    size_t equals = std::string_view::npos;
    if (Search == sSolve) {
        std::string_view equation = Text.substr(begin, comma - begin);
        equals = equation.find('=');
        if (equals == std::string_view::npos)
            Fail("= not found", begin);
        size_t extra = equation.find('=', equals + 1);
        if (extra != std::string_view::npos)
            Fail("Extra = found", begin + extra);
        // From an index within the equation to one within Text, which both sides are cut from.
        equals += begin;
    }

    NameBinding binding(Table, variable, guess, begin);
    // Roots and solutions are found as minima: the absolute value, or the absolute difference of
    // both sides, is lowest where it reaches 0.
    bool absolute = Search == sRoot || Search == sSolve;
    auto objective = [&](long double x) {
        binding.Set(x);
        long double value;
        if (Search == sSolve) {
            // The difference of both sides, each evaluated as if in parentheses.
            value =
                EvaluateSection(Text, begin, equals, Table) - EvaluateSection(Text, equals + 1, comma, Table);
            // Neither side can be NaN by itself, but the difference of two equal infinities is.
            if (std::isnan(value))
                Fail("Invalid floating point operation", equals);
        } else {
            value = EvaluateSection(Text, begin, comma, Table);
        }
        return absolute ? std::fabs(value) : value;
    };
    // Returns false where the expression cannot be evaluated, so the search can step around such
    // points. A spent limit has to pass through, or the search would carry on without a budget.
    auto trial = [&](long double x, long double& value) {
        try {
            value = objective(x);
            return true;
        } catch (const EExpressionLimit&) {
            throw;
        } catch (const EExpressionError&) {
            // Raising an error and unwinding the levels it leaves costs far more than reading a value.
            uint64_t unwound = std::exchange(CurrentContext->Unwound, 0);
            CountWork(kWorkPerFailedTrial + unwound * kWorkPerUnwoundLevel, begin);
            return false;
        }
    };

    long double x = guess, best;
    try {
        best = objective(x);
    } catch (const EExpressionLimit&) {
        throw;
    } catch (const EExpressionError& error) {
        throw EExpressionError("Unable to evaluate guess: " + std::string(error.what()), error.Position);
    }
    // A success lengthens the step by a tenth; a success backwards also turns its sign, so the
    // next trial goes on in that direction; two failures halve it. Minimizing (x-3)^2 from 0
    // visits 1, 2.1 and 3.31 before the step shrinks. The loop ends when the step no longer
    // changes x or the iterations run out.
    long double step = 1;
    for (int iteration = 0; iteration < MaxSearchIterations && x + step != x; ++iteration) {
        CountStep(begin);
        long double value;
        // value is set only when trial returns true, so the order of the two tests matters.
        if (trial(x + step, value) && value < best) {
            x += step;
            best = value;
            step *= 1.1L;
        } else if (trial(x - step, value) && value < best) {
            x -= step;
            best = value;
            step *= -1.1L;
        } else {
            step /= 2;
        }
    }
    switch (Search) {
    case sMin:
        return CleanResult(best);
    case sArgMin:
        return CleanResult(x);
    default:
        // Only roots and solutions get here. A remainder of up to 0.00001 counts as zero; for
        // x^2+1 the search cannot get below 1 and reports failure. The negated test would reject a
        // NaN too.
        if (!(best <= 0.00001L))
            Fail("No solution found, try changing starting guess", begin);
        return CleanResult(x);
    }
}

// Finds the bounds of all three arguments first and then evaluates the condition and just one
// branch, so if(x=0,0,1/x) does not divide when x is 0.
long double TIfFunction::Evaluate(std::string_view Text, size_t& Pos, TSymbolTable& Table) {
    ContextScope scope(Table);
    size_t first = FindArgumentEnd(Text, Pos, true);
    if (first >= Text.size() || Text[first] != ',')
        Fail(", expected", first);
    size_t second = FindArgumentEnd(Text, first + 1, true);
    if (second >= Text.size() || Text[second] != ',')
        Fail(", expected", second);
    // The last argument does not stop at commas, so one in it is read as a decimal comma:
    // if(0,2,3,5) gives 3.5.
    size_t close = FindArgumentEnd(Text, second + 1, false);
    if (Text.substr(second + 1, close - second - 1).find_first_not_of(" \t\r\n") == std::string_view::npos)
        Fail(") expected", close);
    long double condition = EvaluateSection(Text, Pos, first, Table);
    long double value = condition != 0 ? EvaluateSection(Text, first + 1, second, Table)
                                       : EvaluateSection(Text, second + 1, close, Table);
    // Left on the closing ")", which the caller checks and consumes.
    Pos = close;
    return value;
}

} // namespace markplate
