#include "uicontrols/placepick/mapaddr_art.h"

namespace placepick {

namespace {

// One character per pixel: . button face, k outline, r and b the two roofs, w and y the two walls,
// d the doors, c the windows.
constexpr const char* kRows[kHousesHeight] = {
    "................",
    "...k............",
    "..krk.....k.....",
    ".krrrk...kbk....",
    "krrrrrk.kbbbk...",
    ".wwwwwkkbbbbbk..",
    ".wcwwwk.yyyyyk..",
    ".wcwdwk.ycyyyk..",
    ".wwwdwk.yyydyk..",
    ".wwwdwk.ycydyk..",
    ".kkkkkk.yyydyk..",
    "........kkkkkk..",
    "................",
    "kkkkkkkkkkkkkkkk",
    "................",
};

QRgb colourOf(char c) {
    switch (c) {
    case 'k': return qRgb(0, 0, 0);
    case 'r': return qRgb(192, 0, 0);
    case 'b': return qRgb(0, 0, 192);
    case 'w': return qRgb(255, 255, 255);
    case 'y': return qRgb(255, 255, 128);
    case 'd': return qRgb(128, 64, 0);
    case 'c': return qRgb(0, 160, 224);
    default: return qRgb(192, 192, 192);
    }
}

}  // namespace

QImage twoHousesBitmap() {
    QImage image(kHousesWidth, kHousesHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHousesHeight; ++y)
        for (int x = 0; x < kHousesWidth; ++x) image.setPixel(x, y, colourOf(kRows[y][x]));
    return image;
}

}  // namespace placepick
