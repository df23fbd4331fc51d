#pragma once
// The record structures callers read and write whole. Texts are code-page-932 bytes as the file
// holds them; the caller converts. Each structure begins with the one before it.
#include "geostore/geometry/tk_point.h"
#include "geostore/geometry/tk_rectangle.h"

#include <cstddef>
#include <cstdint>

struct SDRecBase {
    char name[52];            // "KNAM"
    char reading[52];         // "KYOM"
    CTKPoint256 position;     // "Pos ", 1/256 arc-second
    CTKCube256 box;           // "objP"
    uint32_t attribute;       // "ATTR", with the file slot in bits 20-23
    uint32_t flags;           // "Flag"; 0x2 the record may be changed
    uint32_t viewLevel;       // "VLev"
};

struct SDRecWOMemoGuide {
    SDRecBase base;
    char address[260];        // "Addr"; guide records: guide text "GuIF"
    char telephone[52];       // "Tel "; guide records: other name "ONAM"
    char fax[52];             // "Fax "; guide records: other reading "OYOM"
    char neId[52];            // "NeID", cut at a character boundary
    char network[132];        // "Net1"
    char postalCode[12];      // "Post"
    char keyword1[52];        // "KEY1"
    char keyword2[52];        // "KEY2"
    char keyword3[52];        // "KEY3"
    char registered[13];      // "RDat", YYYYMMDDhhmm
    char changed[13];         // "CDat"
    char unused[2];
};

struct SDRecBlk {
    SDRecWOMemoGuide head;
    char memo[1028];          // "MEMO"
    uint32_t pictureSize;     // "BPic"
    uint32_t objectSizes[5];  // "Obj1" to "Obj5"
};

static_assert(sizeof(CTKPoint256) == 8 && sizeof(CTKCube256) == 20);
static_assert(offsetof(SDRecBase, reading) == 52 && offsetof(SDRecBase, position) == 104);
static_assert(offsetof(SDRecBase, box) == 112 && offsetof(SDRecBase, attribute) == 132);
static_assert(offsetof(SDRecBase, flags) == 136 && offsetof(SDRecBase, viewLevel) == 140);
static_assert(sizeof(SDRecBase) == 144);
static_assert(offsetof(SDRecWOMemoGuide, address) == 144 && offsetof(SDRecWOMemoGuide, telephone) == 404);
static_assert(offsetof(SDRecWOMemoGuide, fax) == 456 && offsetof(SDRecWOMemoGuide, neId) == 508);
static_assert(offsetof(SDRecWOMemoGuide, network) == 560 && offsetof(SDRecWOMemoGuide, postalCode) == 692);
static_assert(offsetof(SDRecWOMemoGuide, keyword1) == 704 && offsetof(SDRecWOMemoGuide, keyword2) == 756);
static_assert(offsetof(SDRecWOMemoGuide, keyword3) == 808 && offsetof(SDRecWOMemoGuide, registered) == 860);
static_assert(offsetof(SDRecWOMemoGuide, changed) == 873 && sizeof(SDRecWOMemoGuide) == 888);
static_assert(offsetof(SDRecBlk, memo) == 888 && offsetof(SDRecBlk, pictureSize) == 1916);
static_assert(offsetof(SDRecBlk, objectSizes) == 1920 && sizeof(SDRecBlk) == 1940);
