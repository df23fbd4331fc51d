#pragma once
// The map files' big-endian fields under GeoStore's names; the readers and writers themselves live
// in platform/framework/big_endian.h.
#include "platform/framework/big_endian.h"

namespace geostore {

using framework::appendU16BE;
using framework::appendU32BE;
using framework::readI16BE;
using framework::readI32BE;
using framework::readU16BE;
using framework::readU32BE;
using framework::readUnsignedBE;
using framework::tagBE;
using framework::writeI16BE;
using framework::writeI32BE;
using framework::writeU16BE;
using framework::writeU32BE;

}  // namespace geostore
