#include "platform/dao/database.h"
#include <gtest/gtest.h>
TEST(Dao, Builds) {}
