#include "xmldom/parser/parser_engine.h"

#include <array>
#include <cstdint>
#include <new>

#include "xmldom/parser/scanner.h"

// The generated parser brings the tables; its own driver is not used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include "parser/grammar.tab.c"
#pragma GCC diagnostic pop

namespace uDOX {
namespace {

const DOMString kNoText;

// Bison's tables unpacked into direct look-ups, made once: a step reads one entry where the
// packed tables take a base, a range test and a check entry, and the step leaves them every
// time for a shift and a reduction.
struct StepTables {
    // What a state does before any token is read: reduce by the rule given (bison's default
    // reduction, no token tested), report a syntax error (0), or one of these.
    static constexpr uint8_t kReads = 0xFF;   // it tests the lookahead
    static constexpr uint8_t kAccept = 0xFE;  // the input is accepted
    static_assert(YYNRULES < kAccept && YYNSTATES <= INT16_MAX, "rules and states fit the entries");

    // By state and terminal symbol: > 0 shift to that state, < 0 reduce by that rule, 0 a syntax
    // error.
    int16_t OnToken(int state, int symbol) const { return onToken[static_cast<std::size_t>(state * YYNTOKENS + symbol)]; }
    // The state a reduction to `lhs` (a nonterminal's number from 0) goes to from `below`.
    int16_t After(int below, int lhs) const { return afterReduce[static_cast<std::size_t>(below * YYNNTS + lhs)]; }

    StepTables() {
        for (int state = 0; state < YYNSTATES; ++state) {
            const int base = yypact[state];
            if (state == YYFINAL) {
                withoutToken[state] = kAccept;
            } else if (yypact_value_is_default(base)) {
                withoutToken[state] = static_cast<uint8_t>(yydefact[state]);
            } else {
                withoutToken[state] = kReads;
            }
            for (int symbol = 0; symbol < YYNTOKENS; ++symbol) {
                int16_t entry = static_cast<int16_t>(-yydefact[state]);
                const int at = base + symbol;
                if (!yypact_value_is_default(base) && 0 <= at && at <= YYLAST && yycheck[at] == symbol) {
                    const int target = yytable[at];
                    entry = target > 0 ? static_cast<int16_t>(target)
                                       : static_cast<int16_t>(yytable_value_is_error(target) ? 0 : target);
                }
                onToken[static_cast<std::size_t>(state * YYNTOKENS + symbol)] = entry;
            }
            for (int lhs = 0; lhs < YYNNTS; ++lhs) {
                const int at = yypgoto[lhs] + state;
                afterReduce[static_cast<std::size_t>(state * YYNNTS + lhs)] =
                    static_cast<int16_t>(0 <= at && at <= YYLAST && yycheck[at] == state ? yytable[at] : yydefgoto[lhs]);
            }
        }
    }

    std::array<uint8_t, YYNSTATES> withoutToken{};
    std::array<int16_t, YYNSTATES * YYNTOKENS> onToken{};
    std::array<int16_t, YYNSTATES * YYNNTS> afterReduce{};
};

const StepTables& Steps() {
    static const StepTables tables;
    return tables;
}

}  // namespace

const DOMString& ReduceContext::Text(int k) const {
    const TokenText* text = As<TokenText>(k);
    return text ? text->text : kNoText;
}

void ActionTable::Set(int production, ParseAction action) {
    if (production >= 1 && production <= kProductionCount) actions_[static_cast<std::size_t>(production)] = action;
}

ParserEngine::ParserEngine(int32_t stackSize) : stackSize_(stackSize) {
    try {
        stack_.resize(static_cast<std::size_t>(stackSize) + 1);
        ready_ = stackSize > 0;
    } catch (const std::bad_alloc&) {
        ready_ = false;  // Parse answers 1
    }
}

int32_t ParserEngine::Parse(Scanner* scanner, const ActionTable& actions, void* userData) {
    static_assert(YYNRULES == kProductionCount + 1, "the grammar must hold exactly the numbered productions");
    if (!scanner || !ready_) return 1;
    const StepTables& steps = Steps();
    errorCount_ = 0;
    lookaheadValue_.reset();
    // The stack's top stays in a local: the actions and the scanner cannot reach it.
    StackEntry* const bottom = stack_.data();
    StackEntry* const end = bottom + stackSize_;
    StackEntry* top = bottom;  // past the last entry in use
    // Whatever the parse leaves on the stack goes when it ends, however it ends (an action may
    // throw).
    struct Unwind {
        StackEntry* bottom;
        StackEntry*& top;
        ~Unwind() {
            while (top > bottom) delete (--top)->value;
        }
    } unwind{bottom, top};
    // Pushes a state with the value of what led to it; false when the stack is full (reported).
    auto push = [&](int state, SemanticValue* value) {
        if (top == end) {
            delete value;
            scanner->ReportError("Parser stack overflow");
            return false;
        }
        top->value = value;
        top->state = state;
        ++top;
        return true;
    };

    constexpr int kNone = -1;
    int symbol = kNone;  // the lookahead's terminal symbol, once read
    int state = 0;
    if (!push(state, nullptr)) return 1;
    while (true) {
        // Act in the current state: shift, or find the rule to reduce by (0: a syntax error).
        int rule = steps.withoutToken[static_cast<std::size_t>(state)];
        if (rule >= StepTables::kAccept) {
            if (rule == StepTables::kAccept) return 0;
            if (symbol == kNone) {
                scanner->SetStackRoom(static_cast<std::size_t>(end - top));
                const int code = scanner->NextToken(lookaheadValue_);
                if (code == Scanner::kAbort) return 1;
                // The scanner answers the grammar's token codes, or 0 at the end.
                symbol = static_cast<unsigned>(code) <= YYMAXUTOK ? int{yytranslate[code]}
                         : code < 0                               ? int{YYSYMBOL_YYEOF}
                                                                  : int{YYSYMBOL_YYUNDEF};
            }
            const int entry = steps.OnToken(state, symbol);
            if (entry > 0) {
                state = entry;
                symbol = kNone;
                scanner->Shifted();
                if (!push(state, lookaheadValue_.release())) return 1;
                continue;
            }
            rule = -entry;
        }

        if (rule == 0) {
            // No production takes the error token, so there is nothing to recover to: the parse
            // ends after this one report.
            ++errorCount_;
            scanner->ReportError("Syntax error");
            return 1;
        }

        // Reduce. The tables count the accepting rule as rule 1, so production p is rule p + 1.
        // The left-hand side takes the entry of the first right-hand symbol, and its value unless
        // the action sets one; the goto state comes from the entry below.
        const int length = yyr2[rule];
        StackEntry* const first = top - length;
        const int lhs = yyr1[rule] - YYNTOKENS;
        // Most reductions have no action: they take a path without a context or a result.
        if (ParseAction action = actions.Of(rule - 1)) {
            ReduceContext context(rule - 1, length, first, *scanner, userData);
            action(context);
            state = steps.After(first[-1].state, lhs);
            SemanticValue* result = context.result_.release();
            if (length == 0) {
                if (!push(state, result)) return 1;
                continue;
            }
            while (top > first + 1) delete (--top)->value;
            if (context.resultSet_) {
                delete first->value;
                first->value = result;
            }
        } else {
            state = steps.After(first[-1].state, lhs);
            if (length == 0) {
                if (!push(state, nullptr)) return 1;
                continue;
            }
            while (top > first + 1) delete (--top)->value;
        }
        first->state = state;
    }
}

}  // namespace uDOX
