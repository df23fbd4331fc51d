/*
 * Keeps one process-wide map from view kind to factories, which registration fills and lookup
 * reads.
 */
#include "torvek/app/viewhost/view_classes.h"

#include <map>
#include <utility>

namespace torvek {
namespace {

std::map<int, ViewClass>& viewClasses() {
    static std::map<int, ViewClass> classes;
    return classes;
}

}  // namespace

void RegisterViewClass(int kind, ViewClass viewClass) { viewClasses()[kind] = std::move(viewClass); }

void UnregisterViewClass(int kind) { viewClasses().erase(kind); }

// The pointer stays valid until that kind is unregistered; registering others leaves it intact.
const ViewClass* FindViewClass(int kind) {
    auto it = viewClasses().find(kind);
    return it == viewClasses().end() ? nullptr : &it->second;
}

}  // namespace torvek
