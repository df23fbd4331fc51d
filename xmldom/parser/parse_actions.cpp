/*
 * Holds the semantic actions of the parser, one per grammar production, in a table indexed by
 * production number. An action reads the symbols of its right-hand side by position, counted from
 * 1, and either calls the session's document or DTD handler or leaves a semantic value for a later
 * reduction to take. Content is reported straight away, while declarations are put together
 * bottom-up from small values and reported once complete. Some actions also steer the scanner,
 * whose mode must suit the text that follows. State of a parse is reached through the context, so
 * one table serves all sessions.
 */
#include "xmldom/parser/parse_actions.h"

#include <algorithm>
#include <string_view>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/encoding.h"
#include "xmldom/input_source.h"
#include "xmldom/parser/builders.h"
#include "xmldom/parser/error_codes.h"
#include "xmldom/parser/parse_records.h"
#include "xmldom/parser/parse_session.h"
#include "xmldom/parser/scanner.h"

namespace uDOX {
namespace {

using Ctx = ReduceContext;

// The cast is unchecked: the user data of the context must be the ParseSession that runs the
// parse.
ParseSession& Session(Ctx& c) { return *static_cast<ParseSession*>(c.GetUserData()); }
DocumentHandler& Doc(Ctx& c) { return *Session(c).GetDocumentHandler(); }
DTDHandler& Dtd(Ctx& c) { return *Session(c).GetDTDHandler(); }
// True for declarations reduced while the document itself is parsed; those met in a session of
// another kind are passed on as not internal.
bool Internal(Ctx& c) { return Session(c).GetKind() == SESSION_DOCUMENT; }

// The first character removed, then the last one if any is left.
DOMString Strip(const DOMString& text) {
    // substr(1) on an empty string would throw, hence the early return. A quoted "abc" gives abc,
    // and a single character gives an empty string.
    if (text.empty()) return text;
    DOMString s = text.substr(1);
    if (!s.empty()) s.pop_back();
    return s;
}

// Moves the value of symbol k out of the context as type T. On a type mismatch the value is
// destroyed and null returned, so callers must test the result.
template <typename T>
std::unique_ptr<T> TakeAs(Ctx& c, int k) {
    std::unique_ptr<SemanticValue> v = c.Take(k);
    if (T* typed = ValueAs<T>(v.get())) {
        // Ownership passes to the typed pointer; without the release two owners would delete the
        // same object.
        v.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

// The node a ParticleList or NodeValue carries.
std::unique_ptr<Node> TakeNode(Ctx& c, int k) {
    // Only the first node of a list is handed over; any others are destroyed with the list when
    // this function returns.
    std::unique_ptr<SemanticValue> v = c.Take(k);
    if (auto* list = ValueAs<ParticleList>(v.get())) {
        if (list->nodes.empty()) return nullptr;
        std::unique_ptr<Node> node = std::move(list->nodes.front());
        list->nodes.erase(list->nodes.begin());
        return node;
    }
    if (auto* value = ValueAs<NodeValue>(v.get())) return std::move(value->node);
    return nullptr;
}

// Gives 0 when the symbol carries no integer, which the callers for groups and particles treat as
// "leave the occurrence alone".
int32_t Quantifier(Ctx& c, int k) {
    auto* q = c.As<IntegerValue>(k);
    return q ? q->value : 0;
}

// A name given twice in one group: in a mixed-content declaration it breaks validity.
void ReportRepeatedName(Ctx& c, const DOMString& name) {
    // The same finding is an error when validation is on and only a warning otherwise, since a
    // repeated name does not make the document ill-formed.
    ErrorHandler& errors = *Session(c).GetErrorHandler();
    if (Doc(c).GetDocument()->GetOptions().validate)
        errors.Error(XmlError::ALREADY_EXIST_ERR, name, nullptr);
    else
        errors.Warning(XmlError::ALREADY_EXIST_ERR, name, nullptr);
}

// Appends a model node to a group; a refused node is dropped (a repeated particle is reported).
void GuardedAppend(Ctx& c, Node* group, std::unique_ptr<Node> node) {
    // Callers may pass a null group or node freely; a missing particle simply adds nothing.
    if (!group || !node) return;
    try {
        // The append comes before the release: if it throws, the unique_ptr still owns the node
        // and deletes it, and if it succeeds the group has taken it over.
        group->AppendChild(node.get());
        node.release();
    } catch (const DOMException& e) {
        // Other DOM exceptions drop the node silently; exceptions of other types go on to the
        // caller.
        if (e.code == DUPLICATE_DECLARATION_ERR) ReportRepeatedName(c, DOMString());
    }
}

void SetMode(Ctx& c, ScanMode mode) { c.GetScanner().SetMode(mode); }

// Reports and returns. The actions that call this go on with the value they have if the error
// handler returns, unless they return themselves.
void SyntaxError(Ctx& c, const DOMString& text) {
    Session(c).GetErrorHandler()->FatalError(XmlError::TOKENIZER_ERR, text, nullptr);
}

bool IsAsciiLetter(char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }
bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

// "1." and at least one digit.
bool IsVersionNumber(const DOMString& v) {
    // The size test is needed because all_of is true for an empty range: "1." would pass without
    // it. "1.0" and "1.10" pass, "2.0" does not.
    return v.size() >= 3 && v[0] == u'1' && v[1] == u'.' && std::all_of(v.begin() + 2, v.end(), IsDigit);
}

// A letter, then letters, digits, ".", "_" and "-".
bool IsEncodingName(const DOMString& name) {
    // The emptiness test must come first, as it guards the access to name[0].
    if (name.empty() || !IsAsciiLetter(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), [](char16_t ch) {
        return IsAsciiLetter(ch) || IsDigit(ch) || ch == u'.' || ch == u'_' || ch == u'-';
    });
}

// The characters a public identifier may hold.
bool IsPublicId(const DOMString& id) {
    // An empty identifier passes. A tab or a double quote does not, as neither is in the list.
    static constexpr std::u16string_view kMarks = u" \r\n-'()+,./:=?;!*#@$_%";
    return std::all_of(id.begin(), id.end(), [](char16_t ch) {
        return IsAsciiLetter(ch) || IsDigit(ch) || kMarks.find(ch) != std::u16string_view::npos;
    });
}

// A public literal's text, checked.
DOMString PublicId(Ctx& c, int k) {
    // A bad identifier is reported but still returned, so the declaration goes on with it.
    DOMString id = Strip(c.Text(k));
    if (!IsPublicId(id)) SyntaxError(c, id);
    return id;
}

// A name that the reserved target "xml" (in any case) is not.
bool IsReservedTarget(const DOMString& target) {
    // Setting bit 0x20 folds ASCII upper case to lower case, so "XML" and "xMl" match too. The
    // length test keeps longer targets such as "xml-stylesheet" allowed.
    return target.size() == 3 && (target[0] | 0x20) == u'x' && (target[1] | 0x20) == u'm' && (target[2] | 0x20) == u'l';
}

// Cuts the four characters "<!--" and the three of "-->" off the token: "<!--a-->" gives "a". The
// content is checked even when deliver is false, so a malformed comment is reported wherever it
// stands.
void CommentAction(Ctx& c, bool deliver) {
    DOMString text = c.Text(1).size() >= 4 ? c.Text(1).substr(4) : DOMString();
    if (text.size() >= 3) text.resize(text.size() - 3);
    // A trailing hyphen is tested on its own because the closing marker is already gone:
    // "<!--a--->" leaves "a-", which holds no double hyphen but is not allowed. Such a comment is
    // reported and not delivered.
    if (text.find(u"--") != DOMString::npos || (!text.empty() && text.back() == u'-')) {
        Session(c).GetErrorHandler()->Error(XmlError::INVALID_CHARACTER_ERR, text, nullptr);
        return;
    }
    if (deliver) Doc(c).Comment(text);
}

// Splits the token at its first white space. In "<?t d?>" that is index 3, so the target is the
// one character from index 2, "t", and the data runs from index 4 up to the closing "?>" at 5,
// "d". A token without ">" is ignored.
void ProcessingInstructionAction(Ctx& c) {
    const DOMString& text = c.Text(1);
    if (text.find(u'>') == DOMString::npos) return;
    DOMString target, data;
    std::size_t space = text.find_first_of(u" \t\n\r");
    if (space != DOMString::npos) {
        target = text.substr(2, space - 2);
        std::size_t end = text.size() >= 2 && text.compare(text.size() - 2, 2, u"?>") == 0 ? text.size() - 2 : text.size();
        data = end > space ? text.substr(space + 1, end - space - 1) : DOMString();
    } else {
        // Without white space the token is all target: four characters, "<?" and "?>", come off,
        // so "<?t?>" gives "t" and the data stays empty.
        DOMString head = text.substr(0, text.find(u'>') + 1);
        target = head.size() >= 4 ? head.substr(2, head.size() - 4) : DOMString();
    }
    if (IsReservedTarget(target)) {
        SyntaxError(c, target);
        return;
    }
    Doc(c).ProcessingInstruction(target, data);
}

// An element that closes the root leaves the rest of the document to markup.
void AfterEnd(Ctx& c, bool rootClosed) {
    // An external entity is left in its current mode, because the end of its text is not the end
    // of the document.
    if (rootClosed && !c.GetScanner().IsExternalEntity()) SetMode(c, ScanMode::Markup);
}

// The text of the first token, taken over, without its first `head` units (the name of a tag
// token "<name" or "</name" is cut out of the token's own text): every tag and text of a
// document passes here, and a copy of each cost a heap block for eight or more characters.
[[gnu::always_inline]] inline std::unique_ptr<TokenText> TakeText(Ctx& c, std::size_t head = 0) {
    // The result is not null: a missing token becomes an empty one, and the cut is limited to the
    // length of the text, so callers can use it unchecked.
    std::unique_ptr<TokenText> token = TakeAs<TokenText>(c, 1);
    if (!token) token = TokenText::Make(DOMString());
    token->text.erase(0, std::min(head, token->text.size()));
    return token;
}

// Calls StartElement and, for an empty-element tag, EndElement right after it with the same name.
// Name and attributes are owned here until both calls are done.
void StartTag(Ctx& c, bool withAttributes, bool empty) {
    static const AttributeList kNoAttributes;
    std::unique_ptr<TokenText> name = TakeText(c, 1);
    std::unique_ptr<AttributeList> list = withAttributes ? TakeAs<AttributeList>(c, 2) : nullptr;
    Doc(c).StartElement(name->text, list ? *list : kNoAttributes);
    if (empty) AfterEnd(c, Doc(c).EndElement(name->text, true));
}

// Does the work of StartTag for a tag that arrives as one value, with name and attributes already
// separated.
void WholeStartTag(Ctx& c, bool empty) {
    std::unique_ptr<StartTagValue> tag = TakeAs<StartTagValue>(c, 1);
    if (!tag) return;
    Doc(c).StartElement(tag->name, tag->attributes);
    if (empty) AfterEnd(c, Doc(c).EndElement(tag->name, true));
    // Recycling comes last because the handler calls read the name and attributes from the tag,
    // which is given away here.
    c.GetScanner().Recycle(std::move(tag));
}

// Drops head leading characters and the closing one: with head 1, "&amp;" becomes "amp" and
// "&#65;" becomes "#65". A token shorter than head gives an empty string.
DOMString Trimmed(const DOMString& token, std::size_t head) {
    DOMString s = token.size() >= head ? token.substr(head) : DOMString();
    if (!s.empty()) s.pop_back();
    return s;
}

// The context owns the new spec; the returned pointer is only borrowed so that the caller can
// still adjust the model it holds.
ContentSpec* NewSpec(Ctx& c, int32_t kind, std::unique_ptr<Node> model) {
    auto spec = std::make_unique<ContentSpec>(kind, std::move(model));
    ContentSpec* raw = spec.get();
    c.SetResult(std::move(spec));
    return raw;
}

// Groups of productions 93-95 and 99: the first particle, then those of the tail.
void MakeGroup(Ctx& c, int32_t connector, int tail) {
    // A tail of 0 means the group has a single particle. The group leaves as a list of one node,
    // the same form as a plain element particle, so it can stand inside an outer group without
    // special handling.
    Document* doc = Dtd(c).GetDocument();
    std::unique_ptr<Node> group(doc->CreateModelGroup(0, connector));
    GuardedAppend(c, group.get(), TakeNode(c, 3));
    if (tail) {
        if (auto* list = c.As<ParticleList>(tail))
            for (auto& node : list->nodes) GuardedAppend(c, group.get(), std::move(node));
    }
    auto result = std::make_unique<ParticleList>();
    result->nodes.push_back(std::move(group));
    c.SetResult(std::move(result));
}

// Appends the newest item to the particles gathered so far, which keeps source order: for
// "(a,b,c)" the tail [b] and the item [c] give [b,c], and MakeGroup later puts a in front. A
// missing tail starts an empty list.
void MoveToTail(Ctx& c) {
    auto tail = TakeAs<ParticleList>(c, 1);
    auto item = TakeAs<ParticleList>(c, 2);
    if (!tail) tail = std::make_unique<ParticleList>();
    if (item)
        for (auto& node : item->nodes) tail->nodes.push_back(std::move(node));
    c.SetResult(std::move(tail));
}

// Puts the PCDATA node first in a choice group, followed by the first element name if there is
// one; firstName is null for a declaration with text only. Later names are added by production
// 115.
void MixedGroup(Ctx& c, std::unique_ptr<Node> firstName) {
    Document* doc = Dtd(c).GetDocument();
    std::unique_ptr<Node> group(doc->CreateModelGroup(0, CONNECTOR_CHOICE));
    GuardedAppend(c, group.get(), std::unique_ptr<Node>(doc->CreatePCDATA()));
    GuardedAppend(c, group.get(), std::move(firstName));
    c.SetResult(std::make_unique<NodeValue>(std::move(group)));
}

void SetType(Ctx& c, int32_t type) { c.SetResult(std::make_unique<AttributeType>(type)); }

// A value list of an enumeration or NOTATION type: the first value in front of the tail's.
void ValueList(Ctx& c, int first, int tail) {
    // For "(a|b|c)" the tail already holds b and c, so a goes in at the beginning. The type stays
    // 0 here until production 132 or 133 fills it in.
    std::unique_ptr<AttributeType> type = tail ? TakeAs<AttributeType>(c, tail) : nullptr;
    if (!type) type = std::make_unique<AttributeType>(0);
    if (auto* v = c.As<EnumeratedValue>(first)) type->values.insert(type->values.begin(), v->text);
    c.SetResult(std::move(type));
}

// The quotes are removed before expansion, so that a quote produced by a reference is kept as part
// of the value. Parameter entities are left alone and undefined entities are reported.
DOMString ExpandedDefault(Ctx& c, int k) {
    return Doc(c).ExpandReferences(Strip(c.Text(k)), false, true);
}

// The numbers passed to Set are production numbers, and those passed to Text, Take and As are
// symbol positions. Both must change together with the grammar, as nothing here checks them
// against it.
ActionTable MakeActions() {
    ActionTable t;
    // Document and XML declaration.
    t.Set(4, [](Ctx& c) { Doc(c).EndDocument(); });
    t.Set(5, [](Ctx& c) { Doc(c).EndDocument(); });
    // A document may leave out the XML declaration, so this is only a warning.
    t.Set(18, [](Ctx& c) { Session(c).GetErrorHandler()->Warning(XmlError::NO_XMLDECL, DOMString(), nullptr); });
    // The handler hears of the declaration before the version is stored in the document's options.
    t.Set(19, [](Ctx& c) {
        Doc(c).XmlDeclaration();
        Doc(c).GetDocument()->GetOptions().version = Strip(c.Text(2));
    });
    t.Set(20, [](Ctx& c) {
        if (!IsVersionNumber(Strip(c.Text(4)))) SyntaxError(c, Strip(c.Text(4)));
        // The literal goes up with its quotes still on, since production 19 strips them. Stripping
        // here as well would cut "1.0" down to ".".
        c.SetResult(c.Take(4));
    });
    t.Set(28, [](Ctx& c) {
        DOMString name = Strip(c.Text(4));
        if (!IsEncodingName(name)) SyntaxError(c, name);
        InputSource& source = c.GetScanner().GetSource();
        // Bytes sniffed as UTF-16 stay UTF-16 in their own byte order, and bytes behind a UTF-8
        // byte-order mark stay UTF-8, whatever is declared.
        int32_t declared = source.GetEncoding();
        // The variable named declared holds the encoding the source uses now; the one named in the
        // document is in wanted.
        bool decided = declared == 0 || declared == 1 || source.HasByteOrderMark();
        int32_t wanted = declared;
        // EncodingFromName has to run first because it fills in wanted. An unknown name changes
        // nothing, and a declared UTF-16 is refused, since this declaration has just been read
        // from bytes that are not UTF-16.
        if (EncodingFromName(name, wanted) && !decided && wanted != 0 && wanted != 1) source.SetEncoding(wanted);
        // The name is recorded as written even when the source keeps its own encoding.
        Doc(c).GetDocument()->GetOptions().SetEncoding(name);
    });
    t.Set(30, [](Ctx& c) {
        DOMString value = Strip(c.Text(4));
        // The comparison is case-sensitive. "no" is accepted and leaves the option as it was;
        // anything else is a syntax error.
        if (value == u"yes")
            Doc(c).GetDocument()->GetOptions().standalone = 1;
        else if (value != u"no")
            SyntaxError(c, value);
    });
    auto afterTextDeclaration = [](Ctx& c) {
        // After a text declaration the entity goes on in its own reading mode.
        SetMode(c, Session(c).GetKind() == SESSION_GENERAL_ENTITY ? ScanMode::Content : ScanMode::Declaration);
    };
    t.Set(163, afterTextDeclaration);
    t.Set(177, afterTextDeclaration);
    // Misc, processing instructions, comments.
    t.Set(37, [](Ctx& c) { SetMode(c, ScanMode::Markup); });
    // The mode is set after the comment whether or not it was delivered, so a rejected comment
    // does not leave the scanner in the wrong state.
    t.Set(38, [](Ctx& c) {
        CommentAction(c, true);
        SetMode(c, ScanMode::Markup);
    });
    t.Set(40, ProcessingInstructionAction);
    t.Set(56, [](Ctx& c) { CommentAction(c, true); });
    t.Set(80, [](Ctx& c) {
        // Comments of the external subset are checked but do not reach the document handler.
        CommentAction(c, Session(c).GetKind() != SESSION_EXTERNAL_SUBSET);
        // A comment between declarations leaves the scanner reading declarations.
        SetMode(c, ScanMode::Declaration);
    });
    // Elements and content.
    t.Set(44, [](Ctx& c) { StartTag(c, false, false); });
    t.Set(45, [](Ctx& c) { StartTag(c, true, false); });
    t.Set(46, [](Ctx& c) { StartTag(c, false, true); });
    t.Set(47, [](Ctx& c) { StartTag(c, true, true); });
    // This token still begins with "</", so two characters are cut: "</a" gives "a".
    t.Set(48, [](Ctx& c) { AfterEnd(c, Doc(c).EndElement(TakeText(c, 2)->text, false)); });
    // Tags the scanner read whole.
    t.Set(178, [](Ctx& c) { WholeStartTag(c, false); });
    t.Set(179, [](Ctx& c) { WholeStartTag(c, true); });
    t.Set(181, [](Ctx& c) {
        // What the tokens of the start tag, the text and the end tag would have done in turn,
        // each with the locator where its token left it; a parse stopped by one goes no further.
        std::unique_ptr<StartTagValue> tag = TakeAs<StartTagValue>(c, 1);
        if (!tag) return;
        Scanner& scanner = c.GetScanner();
        Doc(c).StartElement(tag->name, tag->attributes);
        // An element without text gets no Characters call. The stop flag is read again after each
        // handler call, because a handler can stop the parse.
        if (!tag->text.empty() && !scanner.IsStopped()) {
            scanner.MoveLocator(tag->textLine, tag->textColumn);
            Doc(c).Characters(tag->text);
        }
        if (!scanner.IsStopped()) {
            scanner.MoveLocator(tag->endLine, tag->endColumn);
            // One stored name serves both tags, so it is used again for the end.
            AfterEnd(c, Doc(c).EndElement(tag->name, false));
        }
        scanner.Recycle(std::move(tag));
    });
    // The token holds the bare name here, so nothing is cut off, unlike in production 48.
    t.Set(180, [](Ctx& c) {
        std::unique_ptr<TokenText> name = TakeText(c);
        AfterEnd(c, Doc(c).EndElement(name->text, false));
        c.GetScanner().Recycle(std::move(name));
    });
    t.Set(49, [](Ctx& c) {
        auto list = std::make_unique<AttributeList>();
        if (auto pair = TakeAs<AttributeList>(c, 1)) list = std::move(pair);
        c.SetResult(std::move(list));
    });
    // Moves the new pair to the end of the list, keeping the attributes in source order. A name
    // given twice still has both pairs at this point.
    t.Set(50, [](Ctx& c) {
        auto list = TakeAs<AttributeList>(c, 1);
        if (!list) list = std::make_unique<AttributeList>();
        if (auto* pair = c.As<AttributeList>(2))
            for (auto& p : pair->pairs) list->pairs.push_back(std::move(p));
        c.SetResult(std::move(list));
    });
    // Hands up the second symbol's value and drops the first.
    t.Set(51, [](Ctx& c) { c.SetResult(c.Take(2)); });
    t.Set(52, [](Ctx& c) {
        // One pair, carried as a list of one so the attribute lists can take it over.
        auto pair = std::make_unique<AttributeList>();
        // For a="1" the pair is a and 1. References inside the value are still unexpanded at this
        // stage.
        pair->pairs.push_back({c.Text(1), Strip(c.Text(3))});
        c.SetResult(std::move(pair));
    });
    // Nine characters of "<![CDATA[" and three of "]]>" are removed: "<![CDATA[x]]>" gives "x". An
    // empty section is still delivered, as an empty string.
    t.Set(57, [](Ctx& c) {
        DOMString text = c.Text(1).size() >= 9 ? c.Text(1).substr(9) : DOMString();
        if (text.size() >= 3) text.resize(text.size() - 3);
        Doc(c).CDataSection(text);
    });
    t.Set(58, [](Ctx& c) {
        std::unique_ptr<TokenText> text = TakeText(c);
        Doc(c).Characters(text->text);
        c.GetScanner().Recycle(std::move(text));
    });
    t.Set(62, [](Ctx& c) { Doc(c).CharacterReference(Trimmed(c.Text(1), 1)); });
    t.Set(63, [](Ctx& c) { Doc(c).EntityReference(Trimmed(c.Text(1), 1)); });
    // Document type declaration.
    t.Set(66, [](Ctx& c) { Dtd(c).ExternalSubset(1, DOMString(), Strip(c.Text(6))); });
    // The first argument tells the forms apart: 1 for a system identifier alone, 2 for a public
    // identifier followed by a system one, which then stands two symbols later.
    t.Set(67, [](Ctx& c) { Dtd(c).ExternalSubset(1, DOMString(), Strip(c.Text(6))); });
    t.Set(68, [](Ctx& c) { Dtd(c).ExternalSubset(2, PublicId(c, 6), Strip(c.Text(8))); });
    t.Set(69, [](Ctx& c) { Dtd(c).ExternalSubset(2, PublicId(c, 6), Strip(c.Text(8))); });
    t.Set(70, [](Ctx& c) { Dtd(c).StartDoctype(c.Text(3)); });
    // Element declarations and content models.
    t.Set(86, [](Ctx& c) {
        // Without a content specification nothing is declared.
        auto spec = TakeAs<ContentSpec>(c, 6);
        if (!spec) return;
        // The handler takes over the model, so it is released here; for ANY and EMPTY it is null.
        Dtd(c).ElementDecl(c.Text(4), spec->kind, spec->model.release(), Internal(c));
    });
    t.Set(87, [](Ctx& c) { NewSpec(c, CONTENT_MIXED, TakeNode(c, 1)); });
    t.Set(88, [](Ctx& c) { NewSpec(c, CONTENT_ANY, nullptr); });
    t.Set(89, [](Ctx& c) { NewSpec(c, CONTENT_EMPTY, nullptr); });
    // The quantifier behind the closing parenthesis belongs to the outermost group, so it is set
    // on the model once the spec exists. The node type is checked before the cast.
    t.Set(90, [](Ctx& c) {
        int32_t q = Quantifier(c, 2);
        ContentSpec* spec = NewSpec(c, CONTENT_ELEMENTS, TakeNode(c, 1));
        if (spec->model && spec->model->GetNodeType() == MODEL_GROUP_NODE)
            static_cast<ModelGroup*>(spec->model.get())->SetOccurrence(q);
    });
    t.Set(91, [](Ctx& c) { c.SetResult(std::make_unique<NodeValue>(TakeNode(c, 1))); });
    t.Set(92, [](Ctx& c) { c.SetResult(std::make_unique<NodeValue>(TakeNode(c, 1))); });
    // A group of one particle has no connector to go by and counts as a sequence.
    t.Set(93, [](Ctx& c) { MakeGroup(c, CONNECTOR_SEQUENCE, 0); });
    t.Set(94, [](Ctx& c) { MakeGroup(c, CONNECTOR_SEQUENCE, 0); });
    t.Set(95, [](Ctx& c) { MakeGroup(c, CONNECTOR_SEQUENCE, 4); });
    t.Set(99, [](Ctx& c) { MakeGroup(c, CONNECTOR_CHOICE, 4); });
    t.Set(97, MoveToTail);
    t.Set(101, MoveToTail);
    // Passes on the particle that follows the connector, for MoveToTail to add.
    t.Set(98, [](Ctx& c) { c.SetResult(c.Take(4)); });
    t.Set(102, [](Ctx& c) { c.SetResult(c.Take(4)); });
    // Changes the group in place and sets no result. The cast relies on these productions carrying
    // a list made by MakeGroup, whose front node is a model group.
    auto quantified = [](Ctx& c) {
        int32_t q = Quantifier(c, 2);
        if (auto* list = c.As<ParticleList>(1); list && !list->nodes.empty() && q != 0)
            static_cast<ModelGroup*>(list->nodes.front().get())->SetOccurrence(q);
    };
    t.Set(103, quantified);
    t.Set(104, quantified);
    t.Set(105, [](Ctx& c) {
        // An invalid name raises out of the parse, as a content model cannot be built without it.
        std::unique_ptr<Node> particle(Dtd(c).GetDocument()->CreateElementParticle(c.Text(1), 0));
        // Only 1 to 3 are applied; any other value leaves the particle as it was created.
        int32_t q = Quantifier(c, 2);
        if (q >= 1 && q <= 3) static_cast<ElementParticle*>(particle.get())->SetOccurrence(q);
        auto list = std::make_unique<ParticleList>();
        list->nodes.push_back(std::move(particle));
        c.SetResult(std::move(list));
    });
    t.Set(106, [](Ctx& c) { c.SetResult(std::make_unique<IntegerValue>(OCCURS_ONCE)); });
    t.Set(107, [](Ctx& c) { c.SetResult(std::make_unique<IntegerValue>(OCCURS_ONE_OR_MORE)); });
    t.Set(108, [](Ctx& c) { c.SetResult(std::make_unique<IntegerValue>(OCCURS_ZERO_OR_MORE)); });
    t.Set(109, [](Ctx& c) { c.SetResult(std::make_unique<IntegerValue>(OCCURS_OPTIONAL)); });
    t.Set(111, [](Ctx& c) { MixedGroup(c, nullptr); });
    t.Set(112, [](Ctx& c) { MixedGroup(c, nullptr); });
    // Passes up the group that productions 114 and 115 have built.
    t.Set(113, [](Ctx& c) { c.SetResult(c.Take(4)); });
    t.Set(114, [](Ctx& c) { MixedGroup(c, TakeNode(c, 1)); });
    t.Set(115, [](Ctx& c) {
        auto group = TakeAs<NodeValue>(c, 1);
        std::unique_ptr<Node> name = TakeNode(c, 2);
        // Looks for the name among the group's children before it is added. Comparing the node
        // type as well keeps the PCDATA node from matching an element; with "(#PCDATA|a|a)" the
        // second a finds the first and is reported once.
        if (group && group->node && name) {
            for (const Node* child = group->node->GetFirstChild(); child; child = child->GetNextSibling())
                if (child->GetNodeType() == name->GetNodeType() && child->GetNodeName() == name->GetNodeName()) {
                    ReportRepeatedName(c, name->GetNodeName());
                    break;
                }
        }
        if (group) GuardedAppend(c, group->node.get(), std::move(name));
        c.SetResult(std::move(group));
    });
    t.Set(116, [](Ctx& c) {
        c.SetResult(std::make_unique<NodeValue>(
            std::unique_ptr<Node>(Dtd(c).GetDocument()->CreateElementParticle(c.Text(4), 0))));
    });
    // Attribute-list declarations.
    t.Set(117, [](Ctx& c) {
        auto list = TakeAs<AttributeDeclarationList>(c, 5);
        if (list) Dtd(c).AttlistDecl(c.Text(4), *list, Internal(c));
    });
    // The declaration is moved out of the value, not copied, so the value must not be read
    // afterwards.
    t.Set(118, [](Ctx& c) {
        auto list = std::make_unique<AttributeDeclarationList>();
        if (auto* item = c.As<AttributeDeclarationValue>(1)) list->items.push_back(std::move(item->declaration));
        c.SetResult(std::move(list));
    });
    t.Set(119, [](Ctx& c) {
        auto list = TakeAs<AttributeDeclarationList>(c, 1);
        if (!list) list = std::make_unique<AttributeDeclarationList>();
        if (auto* item = c.As<AttributeDeclarationValue>(2)) list->items.push_back(std::move(item->declaration));
        c.SetResult(std::move(list));
    });
    // The type must be stored before the default, because it decides whether the default's spaces
    // are collapsed: a CDATA default keeps them as written. A missing type or default leaves the
    // declaration's initial settings.
    t.Set(120, [](Ctx& c) {
        auto item = std::make_unique<AttributeDeclarationValue>();
        item->declaration.name = c.Text(2);
        if (auto* type = c.As<AttributeType>(4)) {
            item->declaration.type = type->type;
            item->declaration.values = type->values;
        }
        if (auto* d = c.As<DefaultValue>(6)) {
            item->declaration.defaultKind = d->kind;
            item->declaration.defaultValue = d->value;
            if (item->declaration.type != ATTR_CDATA) CollapseSpaces(item->declaration.defaultValue);
        }
        c.SetResult(std::move(item));
    });
    t.Set(124, [](Ctx& c) { SetType(c, ATTR_CDATA); });
    t.Set(125, [](Ctx& c) { SetType(c, ATTR_NMTOKENS); });
    t.Set(126, [](Ctx& c) { SetType(c, ATTR_NMTOKEN); });
    t.Set(127, [](Ctx& c) { SetType(c, ATTR_ENTITIES); });
    t.Set(128, [](Ctx& c) { SetType(c, ATTR_ENTITY); });
    t.Set(129, [](Ctx& c) { SetType(c, ATTR_IDREFS); });
    t.Set(130, [](Ctx& c) { SetType(c, ATTR_IDREF); });
    t.Set(131, [](Ctx& c) { SetType(c, ATTR_ID); });
    // The value list was gathered with type 0; this fills in the real type in place and keeps the
    // values.
    t.Set(132, [](Ctx& c) {
        if (auto* type = c.As<AttributeType>(1)) type->type = ATTR_NAME_TOKEN_GROUP;
    });
    t.Set(133, [](Ctx& c) {
        if (auto* type = c.As<AttributeType>(1)) type->type = ATTR_NOTATION;
    });
    // The four productions differ only in where the first value stands, at symbol 3 or 5, and in
    // whether further values follow directly after it.
    t.Set(134, [](Ctx& c) { ValueList(c, 3, 0); });
    t.Set(135, [](Ctx& c) { ValueList(c, 3, 4); });
    t.Set(136, [](Ctx& c) { ValueList(c, 5, 0); });
    t.Set(137, [](Ctx& c) { ValueList(c, 5, 6); });
    t.Set(138, [](Ctx& c) { ValueList(c, 1, 0); });
    // Adds at the end, whereas ValueList adds at the front: production 138 starts the tail with
    // one value, this one extends it, and the group's first value comes last.
    t.Set(139, [](Ctx& c) {
        auto type = TakeAs<AttributeType>(c, 1);
        if (!type) type = std::make_unique<AttributeType>(0);
        if (auto* v = c.As<EnumeratedValue>(2)) type->values.push_back(v->text);
        c.SetResult(std::move(type));
    });
    t.Set(140, [](Ctx& c) { c.SetResult(c.Take(4)); });
    t.Set(141, [](Ctx& c) { c.SetResult(std::make_unique<EnumeratedValue>(c.Text(1))); });
    t.Set(142, [](Ctx& c) { c.SetResult(std::make_unique<EnumeratedValue>(c.Text(1))); });
    t.Set(143, [](Ctx& c) { c.SetResult(std::make_unique<DefaultValue>(DEFAULT_NONE, ExpandedDefault(c, 1))); });
    // A default kind without a value gets an empty string, so an empty value alone does not show
    // that no default was given; the kind does.
    t.Set(144, [](Ctx& c) { c.SetResult(std::make_unique<DefaultValue>(DEFAULT_IMPLIED, DOMString())); });
    t.Set(145, [](Ctx& c) { c.SetResult(std::make_unique<DefaultValue>(DEFAULT_REQUIRED, DOMString())); });
    t.Set(146, [](Ctx& c) { c.SetResult(std::make_unique<DefaultValue>(DEFAULT_FIXED, ExpandedDefault(c, 3))); });
    // Entity and notation declarations.
    t.Set(149, [](Ctx& c) { Dtd(c).InternalEntityDecl(c.Text(4), Strip(c.Text(6)), false, Internal(c)); });
    t.Set(150, [](Ctx& c) {
        Dtd(c).ExternalEntityDecl(c.Text(4), 1, DOMString(), Strip(c.Text(8)), DOMString(), false, Internal(c));
    });
    t.Set(151, [](Ctx& c) {
        Dtd(c).ExternalEntityDecl(c.Text(4), 2, PublicId(c, 8), Strip(c.Text(10)), DOMString(), false, Internal(c));
    });
    // An unparsed entity carries the name of its notation as the last argument read, at symbol 12,
    // or 14 when a public identifier is present.
    t.Set(152, [](Ctx& c) {
        Dtd(c).UnparsedEntityDecl(c.Text(4), 1, DOMString(), Strip(c.Text(8)), c.Text(12), Internal(c));
    });
    t.Set(153, [](Ctx& c) {
        Dtd(c).UnparsedEntityDecl(c.Text(4), 2, PublicId(c, 8), Strip(c.Text(10)), c.Text(14), Internal(c));
    });
    // Parameter entities have their name and the parts after it two symbols later than general
    // ones: 6 and 8 here against 4 and 6 in production 149. The value is passed on without
    // expanding its references.
    t.Set(154, [](Ctx& c) { Dtd(c).InternalEntityDecl(c.Text(6), Strip(c.Text(8)), true, Internal(c)); });
    t.Set(155, [](Ctx& c) {
        Dtd(c).ExternalEntityDecl(c.Text(6), 1, DOMString(), Strip(c.Text(10)), DOMString(), true, Internal(c));
    });
    t.Set(156, [](Ctx& c) {
        Dtd(c).ExternalEntityDecl(c.Text(6), 2, PublicId(c, 10), Strip(c.Text(12)), DOMString(), true, Internal(c));
    });
    // A notation with only a public identifier. Symbol 5 was already checked and stripped by
    // production 161 or 162, so it is used as it is; another Strip would remove real characters.
    t.Set(158, [](Ctx& c) { Dtd(c).NotationDecl(c.Text(4), 2, c.Text(5), DOMString(), Internal(c)); });
    t.Set(159, [](Ctx& c) { Dtd(c).NotationDecl(c.Text(4), 1, DOMString(), Strip(c.Text(8)), Internal(c)); });
    t.Set(160, [](Ctx& c) { Dtd(c).NotationDecl(c.Text(4), 2, PublicId(c, 8), Strip(c.Text(10)), Internal(c)); });
    t.Set(161, [](Ctx& c) { c.SetResult(TokenText::Make(PublicId(c, 4))); });
    t.Set(162, [](Ctx& c) { c.SetResult(TokenText::Make(PublicId(c, 4))); });
    return t;
}

}  // namespace

// The table is built on the first call, and C++ guarantees that concurrent first calls build it
// once. Later calls return the same constant object, which lives until the program ends.
const ActionTable& ParseActions() {
    static const ActionTable table = MakeActions();
    return table;
}

}  // namespace uDOX
