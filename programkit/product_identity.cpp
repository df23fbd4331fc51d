/*
 * Builds the identity text; an empty name leaves it ending in ":".
 */
#include "programkit/product_identity.h"

namespace torvek {

std::string BuildProductIdentity(const std::string& name) {
    return std::string(kMakerName) + ":" + kProductName + ":" + kProductVersion + ":" + name;
}

}  // namespace torvek
