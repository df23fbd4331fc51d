// The test framework, for test programs: precompiled on top of the header their Qt chooses
// (TORVEK_PCH).
#pragma once

#include <gtest/gtest.h>
