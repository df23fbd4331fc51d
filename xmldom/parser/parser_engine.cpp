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

SemanticValue* ReduceContext::Value(int k) const {
    if (k < 1 || k > length_) return nullptr;
    return values_[k - 1];
}

const DOMString& ReduceContext::Text(int k) const {
    const TokenText* text = As<TokenText>(k);
    return text ? text->text : kNoText;
}

std::unique_ptr<SemanticValue> ReduceContext::Take(int k) {
    if (k < 1 || k > length_) return nullptr;
    SemanticValue* value = values_[k - 1];
    values_[k - 1] = nullptr;
    return std::unique_ptr<SemanticValue>(value);
}

void ActionTable::Set(int production, ParseAction action) {
    if (production >= 1 && production <= kProductionCount) actions_[static_cast<std::size_t>(production)] = action;
}

ParseAction ActionTable::Get(int production) const {
    if (production < 1 || production > kProductionCount) return nullptr;
    return actions_[static_cast<std::size_t>(production)];
}

ParserEngine::ParserEngine(int32_t stackSize) : stackSize_(stackSize) {
    try {
        states_.resize(static_cast<std::size_t>(stackSize) + 1);
        values_.resize(static_cast<std::size_t>(stackSize) + 1);
        ready_ = stackSize > 0;
    } catch (const std::bad_alloc&) {
        ready_ = false;  // Parse answers 1
    }
}

int32_t ParserEngine::Parse(Scanner* scanner, const ActionTable& actions, void* userData) {
    static_assert(YYNRULES == kProductionCount + 1, "the grammar must hold exactly the numbered productions");
    if (!scanner || !ready_) return 1;
    const StepTables& steps = Steps();
    errorState_ = 0;
    errorCount_ = 0;
    lookaheadValue_.reset();
    // The stacks' tops stay in locals: the actions and the scanner cannot reach them.
    int* const states = states_.data();
    SemanticValue** const values = values_.data();
    const std::size_t limit = static_cast<std::size_t>(stackSize_);
    std::size_t depth = 0;
    // Whatever the parse leaves on the stack goes when it ends, however it ends (an action may
    // throw).
    struct Unwind {
        SemanticValue** values;
        const std::size_t& depth;
        ~Unwind() {
            for (std::size_t k = depth; k > 0;) delete values[--k];
        }
    } unwind{values, depth};
    // Pushes a state with the value of what led to it; false when the stack is full (reported).
    auto push = [&](int state, SemanticValue* value) {
        if (depth >= limit) {
            delete value;
            scanner->ReportError("Parser stack overflow");
            return false;
        }
        states[depth] = state;
        values[depth] = value;
        ++depth;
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
                scanner->SetStackRoom(limit - depth);
                const int code = scanner->NextToken(lookaheadValue_);
                if (code == Scanner::kAbort) return 1;
                symbol = code <= 0 ? YYSYMBOL_YYEOF : YYTRANSLATE(code);
            }
            const int entry = steps.OnToken(state, symbol);
            if (entry > 0) {
                if (errorState_ > 0) --errorState_;
                state = entry;
                symbol = kNone;
                scanner->Shifted();
                if (!push(state, lookaheadValue_.release())) return 1;
                continue;
            }
            rule = -entry;
        }

        if (rule == 0) {
            if (errorState_ == 0) {
                ++errorCount_;
                scanner->ReportError("Syntax error");
            }
            // No production takes the error token, so recovery finds nothing: the parse ends
            // after this one report.
            errorState_ = 3;
            while (depth > 0) {
                int at = yypact[states[depth - 1]];
                if (!yypact_value_is_default(at)) {
                    at += YYSYMBOL_YYerror;
                    if (0 <= at && at <= YYLAST && yycheck[at] == YYSYMBOL_YYerror && yytable[at] > 0) {
                        state = yytable[at];
                        if (!push(state, nullptr)) return 1;
                        break;
                    }
                }
                delete values[--depth];
            }
            if (depth == 0) return 1;
            continue;
        }

        // Reduce. The tables count the accepting rule as rule 1, so production p is rule p + 1.
        // The left-hand side takes the slot of the first right-hand symbol, and its value unless
        // the action sets one; the goto state comes from the state below.
        const std::size_t length = yyr2[rule];
        const std::size_t base = depth - length;
        SemanticValue* result = nullptr;
        bool replaced = false;
        if (ParseAction action = actions.Of(rule - 1)) {
            ReduceContext context(rule - 1, static_cast<int>(length), values + base, *scanner, userData);
            action(context);
            if (context.resultSet_) {
                result = context.result_.release();
                replaced = true;
            }
        }
        state = steps.After(states[base - 1], yyr1[rule] - YYNTOKENS);
        if (length == 0) {
            if (!push(state, result)) return 1;
            continue;
        }
        while (depth > base + 1) delete values[--depth];
        if (replaced) {
            delete values[base];
            values[base] = result;
        }
        states[base] = state;
    }
}

}  // namespace uDOX
