/*
 * Both arrow pictures are made on the first call, whatever id is asked for; later calls only
 * compare the id and return the address of a static image.
 */
#include "navpilot/pages/navigation/navigation_icons.h"

#include "platform/art/art.h"

#include <QImage>

namespace navpilot {

namespace {

constexpr int kIconSide = 32;

}  // namespace

const QImage* NavigationIcon(int32_t id) {
    static const QImage down = art::picture("navpilot/scroll-down", kIconSide, kIconSide);
    static const QImage up = art::picture("navpilot/scroll-up", kIconSide, kIconSide);
    if (id == kScrollDownIcon) return &down;
    if (id == kScrollUpIcon) return &up;
    return nullptr;
}

}  // namespace navpilot
