/*
 * Lets the engine parse without building a document. The actions write element events into the
 * StubState that travels as the parse's user data, and they switch the scanner's mode at the
 * points where the next text must be read differently. The depth kept in that state tells the end
 * of the root from the end of an inner element.
 */
#include "xmldom/tests/parser_stubs.h"

#include "platform/text/utf.h"
#include "xmldom/input_source.h"

namespace xmldom_testing {

using namespace uDOX;

namespace {

// The cast is unchecked: a parse using these actions must pass a StubState as its user data.
StubState& State(ReduceContext& c) { return *static_cast<StubState*>(c.GetUserData()); }

void Markup(ReduceContext& c) { c.GetScanner().SetMode(ScanMode::Markup); }

// A comment between declarations leaves the scanner reading declarations.
void BackToDeclarations(ReduceContext& c) { c.GetScanner().SetMode(ScanMode::Declaration); }

void Start(ReduceContext& c) {
    ++State(c).depth;
    State(c).events.push_back(text::toUtf8(c.Text(1)));
}

// An empty root element ends the document content just as an end tag does.
void StartAndEnd(ReduceContext& c) {
    State(c).events.push_back(text::toUtf8(c.Text(1)) + "/");
    // An empty element never changes the depth, so 0 here means that it is the root. An external
    // entity may go on with content after a top-level element, as in "<b/>t", and so keeps its
    // mode.
    if (State(c).depth == 0 && !c.GetScanner().IsExternalEntity()) c.GetScanner().SetMode(ScanMode::Markup);
}

void End(ReduceContext& c) {
    StubState& s = State(c);
    s.events.push_back(text::toUtf8(c.Text(1)));
    // The decrement stands first so that it runs for every end tag. In "<a><b></b></a>" the depth
    // goes 1, 2, 1, 0, and only "</a" switches the mode.
    if (--s.depth == 0 && !c.GetScanner().IsExternalEntity()) c.GetScanner().SetMode(ScanMode::Markup);
}

ActionTable MakeTable() {
    ActionTable t;
    t.Set(37, Markup);
    t.Set(38, Markup);
    t.Set(80, BackToDeclarations);
    t.Set(44, Start);
    t.Set(45, Start);
    t.Set(46, StartAndEnd);
    t.Set(47, StartAndEnd);
    t.Set(48, End);
    return t;
}

}  // namespace

const ActionTable& StubActions() {
    // Built on the first call. C++ makes this initialization safe when two threads arrive
    // together.
    static const ActionTable table = MakeTable();
    return table;
}

// Pass a fresh StubParse: events and codes are appended, and a failed parse can leave a depth
// above 0, which would hide the next root's end.
void ParseWithStubs(const std::u16string& text, SessionKind kind, StubParse& out, EntityResolver* resolver) {
    StringInputSource source(text);
    Locator locator;
    Scanner scanner(kind, source, &out.errors, resolver, &locator);
    ParserEngine engine(150);
    out.result = engine.Parse(&scanner, StubActions(), &out.state);
}

}  // namespace xmldom_testing
