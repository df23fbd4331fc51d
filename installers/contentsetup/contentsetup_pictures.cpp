/*
 * Turns named pictures into the program's icons and the frames of its copy and remove animations.
 * Each call asks art::picture again and keeps nothing between calls.
 */
#include "installers/contentsetup/contentsetup_pictures.h"

#include "platform/art/art.h"

#include <initializer_list>
#include <string>

namespace contentsetup {

namespace {

constexpr int kAnimationWidth = 160;
constexpr int kAnimationHeight = 48;

// One pixmap is added for each side, so QIcon can pick a drawn size instead of scaling a single
// one.
QIcon iconOf(const char* name, std::initializer_list<int> sides) {
    QIcon icon;
    for (int side : sides) icon.addPixmap(QPixmap::fromImage(art::picture(name, side, side)));
    return icon;
}

// Frame i of an animation's frames <name>-1 to <name>-8 (any i counts round).
QPixmap animationFrame(const char* name, int frame) {
    // The remainder of a negative number is negative, hence the second step: -1 gives 7 and the
    // picture "-8", while 8 gives 0 and "-1".
    const int i = ((frame % kAnimationFrames) + kAnimationFrames) % kAnimationFrames;
    return QPixmap::fromImage(art::picture(std::string(name) + '-' + std::to_string(i + 1), kAnimationWidth,
                                           kAnimationHeight));
}

}  // namespace

QIcon ProgramIcon() { return iconOf("installers/contentsetup-icon", {16, 32, 48}); }

QIcon GenreImage() { return iconOf("installers/genre", {16}); }

QPixmap CopyAnimationFrame(int frame) { return animationFrame("installers/copy", frame); }

QPixmap RemoveAnimationFrame(int frame) { return animationFrame("installers/remove", frame); }

}  // namespace contentsetup
