#pragma once
// The layer's own reading of a Jet text, shared by the translator's stages: its tokens (words,
// [names], texts, numbers, #dates# as OLE date numbers, operators, "?" marks), the words that shape
// a statement, and the reader of Jet DDL (jet_ddl.cpp). Not installed; jet_sql.h is the interface.
#include "platform/dao/jet_sql.h"

#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

struct Token {
    enum Type { Word, Name, Text, Number, Date, Op, Param, End };
    Type type = End;
    std::string text;
    double date = 0;
};

bool isWordStart(unsigned char c);
bool isWordChar(unsigned char c);

[[noreturn]] void syntaxError(const std::string& what);

// The tokens of a text, closed by one of type End.
std::vector<Token> tokenize(std::string_view s);
// The same cut at a final ";"; anything after it is a second statement (3142).
std::vector<Token> singleStatement(std::string_view jet);

bool isWord(const Token& t, const char* w);
bool isOp(const Token& t, const char* op);

// A reading position in a statement's tokens, for the translator and the DDL reader; it never
// moves past the End token that closes them.
class TokenCursor {
public:
    TokenCursor(const std::vector<Token>& t, size_t pos = 0) : t_(t), pos_(pos) {}
    const Token& peek(size_t ahead = 0) const {
        const size_t i = pos_ + ahead;
        return t_[i < t_.size() ? i : t_.size() - 1];
    }
    const Token& take() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    bool takeWord(const char* w) {
        if (isWord(peek(), w)) return ++pos_, true;
        return false;
    }
    bool takeOp(const char* op) {
        if (isOp(peek(), op)) return ++pos_, true;
        return false;
    }

protected:
    const std::vector<Token>& t_;
    size_t pos_;
};
// Names the layer keeps for itself (_dao_..., sqlite_...).
bool reservedSqlName(const std::string& name);
// Words that shape a statement or an expression. They never stand as a bare name: a column
// called so is written [in brackets]. u is in upper case.
bool structuralWord(const std::string& u);

// A CREATE TABLE, CREATE [UNIQUE] INDEX, DROP TABLE or DROP INDEX statement, its first token
// being CREATE or DROP.
TranslatedSql translateJetDdl(const std::vector<Token>& tokens);

}  // namespace dao::detail
