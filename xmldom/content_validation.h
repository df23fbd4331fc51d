#pragma once
// The automaton of an element-content model: positions are the element particles of the model
// in document order; a child list is valid when a path of positions spells its names from a
// first position to a last one (or when it is empty and the model may match nothing).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "xmldom/node.h"
#include "xmldom/pointer_map.h"

namespace uDOX {

class ElementDefinition;

class ContentAutomaton {
public:
    explicit ContentAutomaton(Node* model);

    int32_t Size() const { return static_cast<int32_t>(particles_.size()); }
    Node* Particle(int32_t position) const { return particles_[static_cast<std::size_t>(position)]; }
    bool Nullable() const { return nullable_; }
    // Positions that may take the first child, and those that may follow position p.
    const std::vector<int32_t>& First() const { return first_; }
    const std::vector<int32_t>& Follow(int32_t p) const { return follow_[static_cast<std::size_t>(p)]; }
    // Whether the model may end after position p.
    bool IsLast(int32_t p) const { return last_[static_cast<std::size_t>(p)] != 0; }
    // Whether a particle of the model has the name (the name table's copy, one per name).
    bool HasParticleNamed(const DOMString* name) const {
        return std::binary_search(names_.begin(), names_.end(), name, std::less<const DOMString*>());
    }
    // Most models are deterministic: a child of a given name may take at most one position after
    // another. Step answers that position after `from` (kBeforeFirst for the first child),
    // kNoPosition when the child fits nowhere, kSeveralPositions when it fits more than one.
    static constexpr int32_t kBeforeFirst = -1;
    static constexpr int32_t kNoPosition = -2;
    static constexpr int32_t kSeveralPositions = -3;
    int32_t Step(int32_t from, const DOMString* name) const {
        const Edge* edge = edges_.data() + edgeStarts_[static_cast<std::size_t>(from + 1)];
        const Edge* end = edges_.data() + edgeStarts_[static_cast<std::size_t>(from + 2)];
        for (; edge != end; ++edge)
            if (edge->name == name) return edge->to;
        return kNoPosition;
    }
    // The positions of a shortest way from one of `from` to the end of the model (empty when
    // the model can end without any, or cannot end at all).
    std::vector<int32_t> ShortestCompletion(const std::vector<int32_t>& from) const;

private:
    struct Sets {
        bool nullable = true;
        std::vector<int32_t> first;
        std::vector<int32_t> last;
    };
    Sets Build(Node* node);
    void Link(const std::vector<int32_t>& from, const std::vector<int32_t>& to);

    std::vector<Node*> particles_;
    std::vector<std::vector<int32_t>> follow_;
    std::vector<uint8_t> last_;
    std::vector<int32_t> first_;
    // The particles' names by position, and sorted by address.
    std::vector<const DOMString*> positionNames_;
    std::vector<const DOMString*> names_;
    bool nullable_ = true;
    // Step's answers, one run per position it starts from (kBeforeFirst first), each name of the
    // positions that may follow once: every validated element takes one step, so the step reads
    // one short run instead of the follow set and each candidate's name.
    struct Edge {
        const DOMString* name;
        int32_t to;  // or kSeveralPositions
    };
    std::vector<Edge> edges_;
    std::vector<uint32_t> edgeStarts_{0, 0};  // run i is [edgeStarts_[i], edgeStarts_[i + 1])
};

// Automata made once per model for a run of checks over models that do not change meanwhile
// (a load: its DTD is complete before the first element ends).
class ContentAutomatonCache {
public:
    const ContentAutomaton& For(Node* model) {
        std::unique_ptr<ContentAutomaton>& slot = automata_[model];
        if (!slot) slot = std::make_unique<ContentAutomaton>(model);
        return *slot;
    }
    // The automaton of a declaration's model group, or null when it has none; the group is
    // found once per declaration.
    const ContentAutomaton* ForDeclaration(const ElementDefinition* definition);

    // Lists a check works in, kept here so a run of checks reuses them instead of allocating
    // new ones for every element.
    struct Scratch {
        std::vector<int32_t> current;
        std::vector<int32_t> next;
        std::vector<int32_t> expected;
        std::vector<uint8_t> seen;
    };
    Scratch& GetScratch() { return scratch_; }

private:
    std::unordered_map<const Node*, std::unique_ptr<ContentAutomaton>> automata_;
    PointerMap<ElementDefinition, const ContentAutomaton*> byDeclaration_;
    Scratch scratch_;
};

class Element;

// The check of Element::ValidateContent for an element a load has just completed and appended,
// with the declaration and automaton its builder found when the element started (null when
// there are none), so that nothing is looked up again per element.
bool ValidateLoadedContent(Element& element, ElementDefinition* definition, const ContentAutomaton* automaton,
                           ContentAutomatonCache& cache);

}  // namespace uDOX
