#pragma once
// Navigation of a content model in document order, used by the element content check.
#include "xmldom/node.h"

namespace uDOX {

// The particle after p in the model; with stepOut, a member of a choice first steps out of it.
Node* NextParticle(Node* p, bool stepOut);
// The particle that can take a child of that name after p took the previous child, or null.
Node* FindNextParticle(Node* p, const DOMString& name);

}  // namespace uDOX
