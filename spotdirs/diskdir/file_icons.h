#pragma once
// The small (16 x 16) icon of each file kind, placeholder art, as one picture object per kind kept
// by the module for its life.
#include "platform/com/gui/ole_picture.h"
#include "spotdirs/diskdir/file_info.h"

namespace diskdir {

inline constexpr int kFileIconSide = 16;

QImage fileIconImage(FileKind kind);
com::Ptr<com::IPictureDisp> fileIconPicture(FileKind kind);

}  // namespace diskdir
