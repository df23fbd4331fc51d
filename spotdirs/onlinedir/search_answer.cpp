/*
 * Turns the stored XML answer of a search into records. ParseSearchAnswer loads the document,
 * finds the header and the body under the root, lets the header's status decide between failure
 * and reading on, then walks the spots and appends a record for each one that has content. Small
 * helpers read text and numbers, and a table ties the plain text tags to record fields. The order
 * matters: the status is judged before a hit is stored, and the root's class is needed to choose
 * among genres.
 */
#include "spotdirs/onlinedir/search_answer.h"

#include "platform/text/utf.h"
#include "spotdirs/onlinedir/web_texts.h"
#include "xmldom/document.h"
#include "xmldom/element.h"
#include "xmldom/input_source.h"

#include <charconv>
#include <memory>
#include <string_view>

namespace onlinedir {

namespace {

using uDOX::DOMString;
using uDOX::Node;

std::string textOf(const Node* node) { return node ? text::toUtf8(node->GetText()) : std::string(); }

// A decimal number filling the text (blanks around it allowed); 0 for anything else.
int32_t numberOf(const Node* node) {
    // Surrounding blanks and a leading "+", which from_chars does not take, are removed first: "
    // +12 " gives 12. Left-over text ("12a") or a value beyond 32 bits gives 0, so callers cannot
    // tell a bad number from a true zero.
    std::string s = textOf(node);
    size_t begin = s.find_first_not_of(" \t\r\n");
    size_t end = s.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return 0;
    std::string_view v(s.data() + begin, end - begin + 1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    int32_t n = 0;
    auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || ptr != v.data() + v.size()) return 0;
    return n;
}

template <class F>
void forEachElement(const Node* parent, F&& f) {
    uDOX::ForEachChildElement(parent, [&](const Node* child) { f(child); });
}

bool hasElementChild(const Node* parent) {
    for (const Node* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetNodeType() == uDOX::ELEMENT_NODE) return true;
    return false;
}

// Gives the field of this record that a tag fills, or null for a tag outside the table; case
// counts. The pointer is good only while the record stays where it is.
std::string* textField(WebSpotRecord& r, const DOMString& name) {
    static const std::pair<const char16_t*, std::string WebSpotRecord::*> kTexts[] = {
        {u"name", &WebSpotRecord::Name},
        {u"namepronounce", &WebSpotRecord::NamePronounce},
        {u"zip", &WebSpotRecord::ZipCode},
        {u"address", &WebSpotRecord::Address},
        {u"addresspronounce", &WebSpotRecord::AddressPronounce},
        {u"tel", &WebSpotRecord::Tel},
        {u"fax", &WebSpotRecord::Fax},
        {u"url", &WebSpotRecord::URL},
        {u"mail", &WebSpotRecord::Mail},
        {u"description", &WebSpotRecord::Description},
    };
    for (const auto& [tag, field] : kTexts)
        if (name == tag) return &(r.*field);
    return nullptr;
}

// Null means reading goes on, which covers codes not listed and the 0 that numberOf gives for an
// unreadable status. For 409 the returned pointer points into `error`, so the caller has to keep
// that string alive while using it.
const char* statusError(int32_t status, const std::string& description, std::string& error) {
    switch (status) {
        case 204: return kTextNoMatch;
        case 206: return kTextTooMany;
        case 400: return kTextBadRequest;
        case 409: error = description; return error.c_str();
        case 413: return kTextTooMany;
        case 500: return kTextBusy;
        default: return nullptr;
    }
}

}  // namespace

AnswerOutcome ParseSearchAnswer(const std::string& answerFile, std::vector<WebSpotRecord>& records,
                                ProgressFunction progressFunction, void* context, uint32_t progress) {
    AnswerOutcome outcome;
    std::unique_ptr<uDOX::Document> doc;
    try {
        doc.reset(uDOX::DOMImplementation().CreateDocument());
        doc->GetOptions().validate = 0;
        doc->GetOptions().loadExternal = 0;
        uDOX::FileInputSource source(text::toUtf16(answerFile));
        doc->Load(source);
    } catch (...) {
        // An unreadable file; a document cut short keeps what was read.
        if (!doc || !doc->GetChild(0, uDOX::ELEMENT_NODE)) {
            outcome.error = kTextError;
            return outcome;
        }
    }

    const Node* root = doc->GetChild(0, uDOX::ELEMENT_NODE);
    if (!root) {
        outcome.error = kTextBusy;
        return outcome;
    }
    // Set before the checks below, so outcomes that fail from here on carry the class too.
    outcome.answerClass = text::toUtf8(static_cast<const uDOX::Element*>(root)->GetAttribute(u"class"));

    const Node* header = nullptr;
    const Node* body = nullptr;
    // Stops at the first body. The header has to come before it; of several headers the last one
    // counts.
    for (const Node* child = root->GetFirstChild(); child && !body; child = child->GetNextSibling()) {
        if (child->GetNodeType() != uDOX::ELEMENT_NODE) continue;
        if (child->GetNodeName() == u"header") header = child;
        else if (child->GetNodeName() == u"body") {
            if (!header) {
                outcome.error = kTextError;
                return outcome;
            }
            body = child;
        }
    }
    if (!body) {
        outcome.error = kTextError;
        return outcome;
    }

    std::string description;
    // The loop ends at the first status, so a description reaches a 409 only if it stands before
    // it. A header without a status lets the reading go on.
    for (const Node* child = header->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetNodeType() != uDOX::ELEMENT_NODE) continue;
        if (child->GetNodeName() == u"statusdescription") {
            description = textOf(child);
        } else if (child->GetNodeName() == u"status") {
            std::string error;
            if (const char* text = statusError(numberOf(child), description, error)) {
                outcome.error = text;
                return outcome;
            }
            break;
        }
    }

    int32_t n = 0;
    // The callbacks do not break out of the element walk; this flag makes the remaining ones
    // return at once.
    bool stopped = false;
    forEachElement(body, [&](const Node* list) {
        if (stopped || list->GetNodeName() != u"spotlist") return;
        forEachElement(list, [&](const Node* spot) {
            if (stopped) return;
            // A spot without child elements is passed over and takes no number.
            if (spot->GetNodeName() != u"spot" || !hasElementChild(spot)) return;
            WebSpotRecord r;
            // Kept apart from Order, since 0 can also be an order the answer gives.
            bool ordered = false;
            forEachElement(spot, [&](const Node* e) {
                const DOMString& name = e->GetNodeName();
                if (name == u"source") {
                    forEachElement(e, [&](const Node* id) {
                        if (id->GetNodeName() == u"recordid") r.ID = textOf(id);
                    });
                } else if (name == u"position") {
                    forEachElement(e, [&](const Node* point) {
                        if (point->GetNodeName() != u"point") return;
                        forEachElement(point, [&](const Node* c) {
                            if (c->GetNodeName() == u"longitude") r.Longitude = numberOf(c);
                            else if (c->GetNodeName() == u"latitude") r.Latitude = numberOf(c);
                        });
                    });
                } else if (name == u"prefcode") {
                    r.PrefCode = numberOf(e);
                } else if (name == u"order") {
                    r.Order = numberOf(e);
                    ordered = true;
                } else if (name == u"highwaycode") {
                    r.HighwayCode = numberOf(e);
                } else if (name == u"genre") {
                    std::string cls = text::toUtf8(static_cast<const uDOX::Element*>(e)->GetAttribute(u"class"));
                    // Of several genres, those without a class or with the document's own class
                    // are taken, and the last of them wins.
                    if (cls.empty() || cls == outcome.answerClass) r.GenreCode = textOf(e);
                } else if (std::string* field = textField(r, name)) {
                    *field = textOf(e);
                }
            });
            // The counter keeps these ids apart within one file: the first spot gets the file
            // name, a tab and "0".
            if (r.ID.empty()) r.ID = answerFile + "\t" + std::to_string(n);
            if (!ordered) r.Order = n;
            // Stored before the report, so the hit just read stays when the caller stops here.
            records.push_back(std::move(r));
            if (progressFunction) {
                // Started at 90, spots 0 to 3 report 90, 91, 91 and 92.
                if (n % 2 == 1) progress = std::min<uint32_t>(progress + 1, 99);
                com::Bstr text(kTextParsing);
                stopped = progressFunction(context, progress, kStatusSearching, text.get(), false) != 0;
            }
            ++n;
        });
    });
    if (stopped) {
        outcome.error = kTextAborted;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace onlinedir
