// The test framework on top of the common headers, for test programs (TORVEK_PCH).
#pragma once

#include "cmake/pch/common.h"

#include <gtest/gtest.h>
