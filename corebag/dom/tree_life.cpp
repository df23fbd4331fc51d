#include "corebag/dom/tree_life.h"

#include <algorithm>
#include <unordered_map>

namespace xmldomcom {
namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<const uDOX::Document*, std::weak_ptr<TreeLife>>& registry() {
    static std::unordered_map<const uDOX::Document*, std::weak_ptr<TreeLife>> r;
    return r;
}

}  // namespace

std::shared_ptr<TreeLife> TreeLife::create() {
    std::shared_ptr<TreeLife> life(new TreeLife());
    life->document_ = std::make_unique<uDOX::Document>();
    std::lock_guard lock(registryMutex());
    registry()[life->document_.get()] = life;
    return life;
}

std::shared_ptr<TreeLife> TreeLife::of(const uDOX::Node* node) {
    if (!node) return nullptr;
    const uDOX::Document* doc = node->GetNodeType() == uDOX::DOCUMENT_NODE ? static_cast<const uDOX::Document*>(node)
                                                                           : node->GetOwnerDocument();
    std::lock_guard lock(registryMutex());
    auto it = registry().find(doc);
    return it == registry().end() ? nullptr : it->second.lock();
}

TreeLife::~TreeLife() {
    {
        std::lock_guard lock(registryMutex());
        registry().erase(document_.get());
    }
    // Loose nodes that went to another tree belong to it (and that tree is still alive: kept_).
    // Roots are picked before any is deleted: a loose node may since hang below another one.
    std::vector<uDOX::Node*> roots;
    for (uDOX::Node* n : loose_)
        if (!n->GetParentNode() && n->GetOwnerDocument() == document_.get()) roots.push_back(n);
    for (uDOX::Node* n : roots) delete n;
    document_.reset();
    // kept_ goes last.
}

void TreeLife::keepLoose(uDOX::Node* node) {
    std::lock_guard lock(mutex_);
    if (std::find(loose_.begin(), loose_.end(), node) == loose_.end()) loose_.push_back(node);
}

void TreeLife::keepAlive(std::shared_ptr<TreeLife> other) {
    if (!other || other.get() == this) return;
    std::lock_guard lock(mutex_);
    if (std::find(kept_.begin(), kept_.end(), other) == kept_.end()) kept_.push_back(std::move(other));
}

}  // namespace xmldomcom
