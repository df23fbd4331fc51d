// A library that reads the host program's profile, as the map drawing code reads its
// "Pavo" settings from whichever program loaded it.
#include "platform/profile/app_profile.h"

extern "C" __attribute__((visibility("default"))) int32_t profileProbeReadInt(const char* section, const char* entry,
                                                                              int32_t defaultValue) {
    return profile::GetProfileInt(section, entry, defaultValue);
}
