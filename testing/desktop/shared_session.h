#pragma once
// One private X server for a whole test program: started at its first use, ended after the
// program's last test (a gtest environment), so scenarios in one program share it.
#include "testing/desktop/x_session.h"

namespace torvek_testing {

// The program's X session; a failed start is a test failure (the session's error() says why).
XSession& sharedXSession();

}  // namespace torvek_testing
