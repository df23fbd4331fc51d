#pragma once
// Who deletes uDOX nodes that component wrappers point at. A TreeLife owns one document, and the
// nodes made in it or cut from it that hang in no tree (loose nodes). When a node of one tree is
// appended into another, the tree it came from keeps the receiving tree alive, so a wrapper that
// holds the tree it was made in always reaches a living node.
#include "xmldom/document.h"

#include <memory>
#include <mutex>
#include <vector>

namespace xmldomcom {

class TreeLife {
public:
    static std::shared_ptr<TreeLife> create();
    // The life of the tree a node belongs to (its owner document, or itself for a document); null
    // for a node that no adapter document made.
    static std::shared_ptr<TreeLife> of(const uDOX::Node* node);
    ~TreeLife();

    uDOX::Document* document() const { return document_.get(); }
    // A node without parent this tree deletes at its end, unless it has gone to another tree.
    void keepLoose(uDOX::Node* node);
    void keepAlive(std::shared_ptr<TreeLife> other);

private:
    TreeLife() = default;
    std::unique_ptr<uDOX::Document> document_;
    std::mutex mutex_;
    std::vector<uDOX::Node*> loose_;
    std::vector<std::shared_ptr<TreeLife>> kept_;
};

}  // namespace xmldomcom
