#include "xmldom/parser/parser_engine.h"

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

}  // namespace

SemanticValue* ReduceContext::Value(int k) const {
    if (k < 1 || k > length_) return nullptr;
    return values_[k - 1].get();
}

const DOMString& ReduceContext::Text(int k) const {
    const TokenText* text = As<TokenText>(k);
    return text ? text->text : kNoText;
}

std::unique_ptr<SemanticValue> ReduceContext::Take(int k) {
    if (k < 1 || k > length_) return nullptr;
    return std::move(values_[k - 1]);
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
    errorState_ = 0;
    errorCount_ = 0;
    lookahead_ = kNone;
    lookaheadValue_.reset();
    // Whatever the parse leaves on the stack goes when it ends, however it ends (an action may
    // throw).
    struct Unwind {
        ParserEngine& engine;
        ~Unwind() {
            while (engine.depth_ > 0) engine.values_[--engine.depth_].reset();
        }
    } unwind{*this};
    // Pushes a state with the value of what led to it; false when the stack is full (reported).
    auto push = [&](int state, std::unique_ptr<SemanticValue> value) {
        if (static_cast<int32_t>(depth_) >= stackSize_) {
            scanner->ReportError("Parser stack overflow");
            return false;
        }
        states_[depth_] = state;
        values_[depth_] = std::move(value);
        ++depth_;
        return true;
    };

    int state = 0;
    if (!push(state, nullptr)) return 1;
    while (true) {
        if (state == YYFINAL) return 0;

        // Act in the current state: shift, or find the rule to reduce by (0: a syntax error).
        int rule;
        int index = yypact[state];
        if (yypact_value_is_default(index)) {
            // A state with one reduction: performed without reading a token.
            rule = yydefact[state];
        } else {
            if (lookahead_ == kNone) {
                scanner->SetStackRoom(static_cast<std::size_t>(stackSize_) - depth_);
                int code = scanner->NextToken(lookaheadValue_);
                if (code == Scanner::kAbort) return 1;
                lookahead_ = code < 0 ? 0 : code;
            }
            int symbol = lookahead_ <= 0 ? YYSYMBOL_YYEOF : YYTRANSLATE(lookahead_);
            index += symbol;
            if (index < 0 || YYLAST < index || yycheck[index] != symbol) {
                rule = yydefact[state];
            } else {
                int target = yytable[index];
                if (target > 0) {
                    // Shift.
                    if (errorState_ > 0) --errorState_;
                    state = target;
                    lookahead_ = kNone;
                    scanner->Shifted();
                    if (!push(state, std::move(lookaheadValue_))) return 1;
                    continue;
                }
                rule = yytable_value_is_error(target) ? 0 : -target;
            }
        }

        if (rule == 0) {
            if (errorState_ == 0) {
                ++errorCount_;
                scanner->ReportError("Syntax error");
            }
            // No production takes the error token, so recovery finds nothing: the parse ends
            // after this one report.
            errorState_ = 3;
            while (depth_ > 0) {
                int at = yypact[states_[depth_ - 1]];
                if (!yypact_value_is_default(at)) {
                    at += YYSYMBOL_YYerror;
                    if (0 <= at && at <= YYLAST && yycheck[at] == YYSYMBOL_YYerror && yytable[at] > 0) {
                        state = yytable[at];
                        if (!push(state, nullptr)) return 1;
                        break;
                    }
                }
                values_[--depth_].reset();
            }
            if (depth_ == 0) return 1;
            continue;
        }

        // Reduce. The tables count the accepting rule as rule 1, so production p is rule p + 1.
        // The left-hand side takes the slot of the first right-hand symbol, and its value unless
        // the action sets one; the goto state comes from the state below.
        const int length = yyr2[rule];
        std::unique_ptr<SemanticValue>* first = values_.data() + (depth_ - static_cast<std::size_t>(length));
        std::unique_ptr<SemanticValue> result;
        bool replaced = false;
        if (ParseAction action = actions.Get(rule - 1)) {
            ReduceContext context(rule - 1, length, first, *scanner, userData);
            action(context);
            if (context.resultSet_) {
                result = std::move(context.result_);
                replaced = true;
            }
        }
        const std::size_t base = depth_ - static_cast<std::size_t>(length);
        const int lhs = yyr1[rule] - YYNTOKENS;
        const int below = states_[base - 1];
        const int at = yypgoto[lhs] + below;
        state = (0 <= at && at <= YYLAST && yycheck[at] == below) ? yytable[at] : yydefgoto[lhs];
        if (length == 0) {
            if (!push(state, std::move(result))) return 1;
            continue;
        }
        while (depth_ > base + 1) values_[--depth_].reset();
        if (replaced) *first = std::move(result);
        states_[base] = state;
    }
}

}  // namespace uDOX
