#pragma once
// The table-driven LALR(1) driver of the XML grammar. The tables come from the grammar file
// (bison builds them); each reduction runs the action registered for its production number.
// One engine per parse; it keeps no state between parses and none shared between threads.
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "xmldom/parser/parse_interfaces.h"

namespace uDOX {

class Scanner;

// Productions are numbered 1 to 186, in the grammar file's order.
constexpr int kProductionCount = 186;

// `value` as a T, or null. The values of a parse (a token's text, the grammar's own records) are
// final classes: for them comparing type identities settles it, without the search of a
// dynamic_cast.
template <typename T>
T* ValueAs(SemanticValue* value) {
    if constexpr (std::is_final_v<T>)
        return value && typeid(*value) == typeid(T) ? static_cast<T*>(value) : nullptr;
    else
        return dynamic_cast<T*>(value);
}

// One entry of the engine's stack: a state and the value of the symbol that led to it, owned
// while the entry is in use.
struct StackEntry {
    SemanticValue* value;
    int state;
};

// What an action sees of the reduction it runs for.
class ReduceContext {
public:
    int Production() const { return production_; }
    // Number of right-hand symbols.
    int Length() const { return length_; }
    // The value of the k-th right-hand symbol (1-based); null when it carries none.
    SemanticValue* Value(int k) const { return k >= 1 && k <= length_ ? first_[k - 1].value : nullptr; }
    template <typename T>
    T* As(int k) const {
        return ValueAs<T>(Value(k));
    }
    // The text of the k-th symbol when it is a token with text, else empty.
    const DOMString& Text(int k) const;
    // Takes the value over; the stack keeps an empty slot.
    std::unique_ptr<SemanticValue> Take(int k) {
        if (k < 1 || k > length_) return nullptr;
        return std::unique_ptr<SemanticValue>(std::exchange(first_[k - 1].value, nullptr));
    }
    // The value of the left-hand side. Without one the first right-hand value is passed up.
    void SetResult(std::unique_ptr<SemanticValue> value) {
        result_ = std::move(value);
        resultSet_ = true;
    }
    Scanner& GetScanner() const { return scanner_; }
    void* GetUserData() const { return user_; }

private:
    friend class ParserEngine;
    // `first` is the entry of the first right-hand symbol.
    ReduceContext(int production, int length, StackEntry* first, Scanner& scanner, void* user)
        : production_(production), length_(length), first_(first), scanner_(scanner), user_(user) {}

    int production_;
    int length_;
    StackEntry* first_;
    Scanner& scanner_;
    void* user_;
    std::unique_ptr<SemanticValue> result_;
    bool resultSet_ = false;
};

using ParseAction = void (*)(ReduceContext& context);

// The action of each production; productions without one pass their first value up.
class ActionTable {
public:
    void Set(int production, ParseAction action);
    // The action of a production number the grammar's tables gave (1 to kProductionCount).
    ParseAction Of(int production) const { return actions_[static_cast<std::size_t>(production)]; }

private:
    std::array<ParseAction, kProductionCount + 1> actions_{};
};

class ParserEngine {
public:
    explicit ParserEngine(int32_t stackSize = 150);

    // 0 when the input was accepted, 1 when the parse stopped: a syntax error (reported once
    // through the scanner), a stack overflow (reported), an aborting scanner, no scanner or no
    // memory for the stacks. A DOMException from an action leaves Parse; the values on the
    // stack are freed either way.
    int32_t Parse(Scanner* scanner, const ActionTable& actions, void* userData = nullptr);
    int32_t GetErrorCount() const { return errorCount_; }

private:
    int32_t stackSize_;
    bool ready_ = false;
    // The stack, sized once for the deepest parse allowed. The entries in use own their values
    // (Parse frees them however it ends); those above are stale.
    std::vector<StackEntry> stack_;
    std::unique_ptr<SemanticValue> lookaheadValue_;
    int32_t errorCount_ = 0;
};

}  // namespace uDOX
