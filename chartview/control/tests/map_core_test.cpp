#include "chartview/control/map_core.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) { SUCCEED(); }
