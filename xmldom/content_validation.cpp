// Element content checks. Element content is matched against the automaton of its model (the
// positions of its particles and which may follow which), so every child list the model
// describes passes, however its groups nest and repeat.
#include "xmldom/content_validation.h"

#include <algorithm>
#include <deque>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/element.h"

namespace uDOX {
namespace {

enum ReportCode : int32_t {
    ID_VALUE_IS_NOT_DEFINED_ERR = 205,
    INVALID_INSERTION_IN_EMPTY_NODE_ERR = 207,
    INVALID_MIXED_ELEMENT_ERR = 209,
    ELEMENT_IS_NOT_DEFINED_ERR = 210,
    TOO_MUCH_ELEMENT_ERR = 211,
    LACK_OF_ELEMENT_ERR = 212,
    ELEMENT_SEQUENCE_ERR = 214,
};

int32_t OccurrenceOf(const Node* n) {
    if (n->GetNodeType() == MODEL_GROUP_NODE) return static_cast<const ModelGroup*>(n)->GetOccurrence();
    if (n->GetNodeType() == ELEMENT_PARTICLE_NODE) return static_cast<const ElementParticle*>(n)->GetOccurrence();
    return OCCURS_ONCE;  // #PCDATA
}

void ReportTo(Document* document, int32_t code, const DOMString& name, int32_t line, Node* node) {
    document->GetValidationSink()->Report(code, name, line, 0, document->GetOptions().documentSystemId, node);
}

template <typename Units>
bool IsWhitespace(const Units& text) {
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
    return true;
}

// Children that element content does not match against the model: comments, processing
// instructions, white space between elements and entity references (whose content was not read).
bool SkippedInElementContent(const Node* child) {
    switch (child->GetNodeType()) {
    case COMMENT_NODE:
    case PROCESSING_INSTRUCTION_NODE:
    case ENTITY_REFERENCE_NODE:
        return true;
    case TEXT_NODE:
        return IsWhitespace(child->GetValueView());
    default:
        return false;
    }
}

}  // namespace

// ---- automaton ----

ContentAutomaton::ContentAutomaton(Node* model) {
    if (!model) return;
    Sets sets = Build(model);
    nullable_ = sets.nullable;
    first_ = std::move(sets.first);
    last_.assign(particles_.size(), 0);
    for (int32_t p : sets.last) last_[static_cast<std::size_t>(p)] = 1;
    for (auto& follow : follow_) {
        std::sort(follow.begin(), follow.end());
        follow.erase(std::unique(follow.begin(), follow.end()), follow.end());
    }
    std::sort(first_.begin(), first_.end());
    first_.erase(std::unique(first_.begin(), first_.end()), first_.end());
    positionNames_.reserve(particles_.size());
    for (Node* particle : particles_) positionNames_.push_back(&particle->GetNodeName());
    names_ = positionNames_;
    std::sort(names_.begin(), names_.end(), std::less<const DOMString*>());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
    edgeStarts_.assign(1, 0);
    for (int32_t from = kBeforeFirst; from < Size(); ++from) {
        std::size_t start = edges_.size();
        for (int32_t p : from == kBeforeFirst ? first_ : Follow(from)) {
            const DOMString* name = positionNames_[static_cast<std::size_t>(p)];
            auto same = std::find_if(edges_.begin() + static_cast<std::ptrdiff_t>(start), edges_.end(),
                                     [name](const Edge& edge) { return edge.name == name; });
            if (same == edges_.end())
                edges_.push_back({name, p});
            else
                same->to = kSeveralPositions;
        }
        edgeStarts_.push_back(static_cast<uint32_t>(edges_.size()));
    }
}

const ContentAutomaton* ContentAutomatonCache::ForDeclaration(const ElementDefinition* definition) {
    if (const ContentAutomaton* const* known = byDeclaration_.Find(definition)) return *known;
    ModelGroup* group = definition->GetModelGroup();
    const ContentAutomaton* automaton = group ? &For(group) : nullptr;
    byDeclaration_.Set(definition, automaton);
    return automaton;
}


void ContentAutomaton::Link(const std::vector<int32_t>& from, const std::vector<int32_t>& to) {
    for (int32_t p : from) {
        std::vector<int32_t>& follow = follow_[static_cast<std::size_t>(p)];
        follow.insert(follow.end(), to.begin(), to.end());
    }
}

ContentAutomaton::Sets ContentAutomaton::Build(Node* node) {
    Sets sets;
    switch (node->GetNodeType()) {
    case ELEMENT_PARTICLE_NODE: {
        int32_t position = static_cast<int32_t>(particles_.size());
        particles_.push_back(node);
        follow_.emplace_back();
        sets.nullable = false;
        sets.first.push_back(position);
        sets.last.push_back(position);
        break;
    }
    case MODEL_GROUP_NODE: {
        bool choice = static_cast<ModelGroup*>(node)->GetConnector() == CONNECTOR_CHOICE;
        bool any = false;
        for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            Sets part = Build(child);
            if (choice) {
                sets.nullable = any ? sets.nullable || part.nullable : part.nullable;
                sets.first.insert(sets.first.end(), part.first.begin(), part.first.end());
                sets.last.insert(sets.last.end(), part.last.begin(), part.last.end());
            } else {
                // What may end the items so far is followed by what may begin this one.
                Link(sets.last, part.first);
                if (sets.nullable) sets.first.insert(sets.first.end(), part.first.begin(), part.first.end());
                if (part.nullable)
                    sets.last.insert(sets.last.end(), part.last.begin(), part.last.end());
                else
                    sets.last = std::move(part.last);
                sets.nullable = sets.nullable && part.nullable;
            }
            any = true;
        }
        break;
    }
    default:
        return sets;  // #PCDATA matches no element
    }
    switch (OccurrenceOf(node)) {
    case OCCURS_OPTIONAL:
        sets.nullable = true;
        break;
    case OCCURS_ZERO_OR_MORE:
        sets.nullable = true;
        Link(sets.last, sets.first);
        break;
    case OCCURS_ONE_OR_MORE:
        Link(sets.last, sets.first);
        break;
    default:
        break;
    }
    return sets;
}

std::vector<int32_t> ContentAutomaton::ShortestCompletion(const std::vector<int32_t>& from) const {
    std::vector<int32_t> before(particles_.size(), -2);  // -2 unseen, -1 a start
    std::deque<int32_t> queue;
    for (int32_t p : from) {
        if (before[static_cast<std::size_t>(p)] != -2) continue;
        before[static_cast<std::size_t>(p)] = -1;
        queue.push_back(p);
    }
    while (!queue.empty()) {
        int32_t p = queue.front();
        queue.pop_front();
        if (IsLast(p)) {
            std::vector<int32_t> path;
            for (int32_t q = p; q >= 0; q = before[static_cast<std::size_t>(q)]) path.push_back(q);
            std::reverse(path.begin(), path.end());
            return path;
        }
        for (int32_t q : Follow(p)) {
            if (before[static_cast<std::size_t>(q)] != -2) continue;
            before[static_cast<std::size_t>(q)] = p;
            queue.push_back(q);
        }
    }
    return {};
}

void Element::CheckChildAllowed(Node* child) {
    if (!child) return;
    uint16_t type = child->GetNodeType();
    if (type != ELEMENT_NODE && type != TEXT_NODE) return;
    Document* document = GetOwnerDocument();
    DocumentType* doctype = document ? document->GetDocumentType() : nullptr;
    ElementDefinition* definition = doctype ? doctype->FindElementDefinition(GetNodeName()) : nullptr;
    if (!definition) return;
    switch (definition->GetContentKind()) {
    case CONTENT_EMPTY:
        throw DOMException(CHILD_IN_EMPTY_ELEMENT_ERR);
    case CONTENT_MIXED: {
        if (type == TEXT_NODE) return;
        ModelGroup* group = definition->GetModelGroup();
        if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        if (!group->FindParticle(child->GetNodeName())) throw DOMException(CHILD_NOT_IN_MIXED_MODEL_ERR);
        return;
    }
    case CONTENT_ELEMENTS: {
        if (type == TEXT_NODE) throw DOMException(TEXT_IN_ELEMENT_CONTENT_ERR);
        ModelGroup* group = definition->GetModelGroup();
        if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        if (!group->FindParticle(child->GetNodeName())) throw DOMException(CHILD_NOT_IN_CONTENT_MODEL_ERR);
        return;
    }
    default:
        return;
    }
}

namespace {

// Children that a load made for element content: its builder flags white space texts, so their
// characters need not be read again.
bool SkippedInLoadedContent(const Node* child) {
    if (child->GetNodeType() == TEXT_NODE && static_cast<const Text*>(child)->IsIgnorableWhitespace()) return true;
    return SkippedInElementContent(child);
}

// The check of ValidateContent once the declaration is known; `automaton` may be null (then the
// model group is looked up and its automaton taken from the cache or made). `loaded`: the element
// was just built by a load.
bool CheckContent(Element& element, Document* document, ElementDefinition* definition,
                  const ContentAutomaton* automaton, ContentAutomatonCache* cache, bool loaded) {
    if (!definition) {
        ReportTo(document, ELEMENT_IS_NOT_DEFINED_ERR, element.GetNodeName(), element.GetLine(),
                 element.GetParentNode());
        return false;
    }
    switch (definition->GetContentKind()) {
    case CONTENT_EMPTY:
        if (element.HasChildNodes()) {
            ReportTo(document, INVALID_INSERTION_IN_EMPTY_NODE_ERR, element.GetNodeName(), element.GetLine(),
                     element.GetParentNode());
            return false;
        }
        return true;
    case CONTENT_MIXED: {
        ModelGroup* group = automaton ? nullptr : definition->GetModelGroup();
        if (!automaton && !group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        bool result = true;
        for (Node* c = element.GetFirstChild(); c; c = c->GetNextSibling()) {
            if (c->GetNodeType() != ELEMENT_NODE) continue;
            bool declared = automaton ? automaton->HasParticleNamed(&c->GetNodeName())
                                      : group->FindParticle(c->GetNodeName()) != nullptr;
            if (!declared) {
                ReportTo(document, INVALID_MIXED_ELEMENT_ERR, c->GetNodeName(), c->GetLine(), &element);
                result = false;
            }
        }
        return result;
    }
    case CONTENT_ELEMENTS:
        break;
    default:
        return true;
    }

    std::unique_ptr<ContentAutomaton> own;
    if (!automaton) {
        ModelGroup* group = definition->GetModelGroup();
        if (!group) throw DOMException(MISSING_CONTENT_MODEL_ERR);
        if (cache) {
            automaton = &cache->For(group);
        } else {
            own = std::make_unique<ContentAutomaton>(group);
            automaton = own.get();
        }
    }
    // The positions reached by the children so far: while each child fits one position only
    // (a deterministic model), the one in `at`; otherwise the set in `current`, which is then
    // not empty. The lists are reused from child to child, and with a cache from element to
    // element: an element-content check runs for most elements of a validated load.
    ContentAutomatonCache::Scratch local;
    ContentAutomatonCache::Scratch& scratch = cache ? cache->GetScratch() : local;
    std::vector<int32_t>& current = scratch.current;
    std::vector<int32_t>& next = scratch.next;
    std::vector<int32_t>& expected = scratch.expected;
    std::vector<uint8_t>& seen = scratch.seen;
    current.clear();
    int32_t at = ContentAutomaton::kBeforeFirst;
    bool seenCleared = false;
    auto findExpected = [&] {
        expected.clear();
        if (current.empty()) {
            const std::vector<int32_t>& from =
                at == ContentAutomaton::kBeforeFirst ? automaton->First() : automaton->Follow(at);
            expected.assign(from.begin(), from.end());
            return;
        }
        // Cleared once per element; each merge then clears only what it marked.
        if (!seenCleared) seen.assign(static_cast<std::size_t>(automaton->Size()), 0);
        seenCleared = true;
        for (int32_t q : current)
            for (int32_t p : automaton->Follow(q))
                if (!seen[static_cast<std::size_t>(p)]) {
                    seen[static_cast<std::size_t>(p)] = 1;
                    expected.push_back(p);
                }
        for (int32_t p : expected) seen[static_cast<std::size_t>(p)] = 0;
        std::sort(expected.begin(), expected.end());
    };
    for (Node* c = element.GetFirstChild(); c; c = c->GetNextSibling()) {
        if (loaded ? SkippedInLoadedContent(c) : SkippedInElementContent(c)) continue;
        // Names of nodes are the name table's copies, one per name: equal names are one address.
        const DOMString* name = &c->GetNodeName();
        bool matchedBefore = at != ContentAutomaton::kBeforeFirst || !current.empty();
        if (current.empty()) {
            int32_t to = automaton->Step(at, name);
            if (to >= 0) {
                c->SetMatchedParticle(automaton->Particle(to));
                at = to;
                continue;
            }
            if (to == ContentAutomaton::kNoPosition) {
                // After a matched child the model has no place left for this one; before any, the
                // child does not fit what the model begins with.
                ReportTo(document, matchedBefore ? TOO_MUCH_ELEMENT_ERR : ELEMENT_SEQUENCE_ERR, c->GetNodeName(),
                         c->GetLine(), &element);
                return false;
            }
            // Several positions take it: from here on the set of them is followed.
            findExpected();
        } else {
            findExpected();
        }
        next.clear();
        for (int32_t p : expected)
            if (&automaton->Particle(p)->GetNodeName() == name) next.push_back(p);
        if (next.empty()) {
            ReportTo(document, TOO_MUCH_ELEMENT_ERR, c->GetNodeName(), c->GetLine(), &element);
            return false;
        }
        c->SetMatchedParticle(automaton->Particle(next.front()));
        if (next.size() == 1) {
            at = next.front();
            current.clear();
        } else {
            current.swap(next);
        }
    }
    bool complete;
    if (!current.empty())
        complete = std::any_of(current.begin(), current.end(), [&](int32_t q) { return automaton->IsLast(q); });
    else
        complete = at == ContentAutomaton::kBeforeFirst ? automaton->Nullable() : automaton->IsLast(at);
    if (complete) return true;
    // Every particle of the shortest way to a complete content is missing.
    findExpected();
    for (int32_t p : automaton->ShortestCompletion(expected))
        ReportTo(document, LACK_OF_ELEMENT_ERR, automaton->Particle(p)->GetNodeName(), element.GetLine(), &element);
    return false;
}

}  // namespace

bool Element::ValidateContent(ContentAutomatonCache* cache) {
    Document* document = GetOwnerDocument();
    if (!document || !document->IsValidating()) return true;
    return CheckContent(*this, document, document->GetDocumentType()->FindElementDefinition(GetNodeName()), nullptr,
                        cache, false);
}

bool ValidateLoadedContent(Element& element, ElementDefinition* definition, const ContentAutomaton* automaton,
                           ContentAutomatonCache& cache) {
    return CheckContent(element, element.GetOwnerDocument(), definition, automaton, &cache, true);
}

bool Document::CheckIdReferences() {
    // Reported in code-unit order of the values, whatever order the map keeps. The values are
    // copied out first: a sink may change the document, and with it the map.
    std::vector<std::pair<DOMString, Node*>> unknown;
    if (!idRefMap_.Waiting().empty()) {
        // The references of a load, still listed in the order they came: a value is reported
        // once, with the first attribute that gave it, as the table would answer.
        idRefMap_.Waiting().ForEach([&](Node* node) {
            ValueText value = node->GetValueView();
            if (!idMap_.Find(value)) unknown.emplace_back(value.str(), node);
        });
    } else {
        idRefMap_.ForEach([&](std::u16string_view value, const CompactNodeList& nodes) {
            if (!nodes.empty() && !idMap_.Find(value)) unknown.emplace_back(DOMString(value), nodes.front());
        });
    }
    std::stable_sort(unknown.begin(), unknown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    unknown.erase(std::unique(unknown.begin(), unknown.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  unknown.end());
    for (const auto& [value, attr] : unknown)
        ReportTo(this, ID_VALUE_IS_NOT_DEFINED_ERR, value, attr->GetLine(), attr->GetParentNode());
    return unknown.empty();
}

}  // namespace uDOX
