#include "testing/desktop/shared_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace torvek_testing {
namespace {

class XServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { session_.reset(); }
    XSession& session() {
        if (!session_) {
            session_ = std::make_unique<XSession>();
            if (!session_->start()) ADD_FAILURE() << session_->error();
        }
        return *session_;
    }

private:
    std::unique_ptr<XSession> session_;
};

XServerEnvironment* const g_xServer =
    static_cast<XServerEnvironment*>(::testing::AddGlobalTestEnvironment(new XServerEnvironment));

}  // namespace

XSession& sharedXSession() { return g_xServer->session(); }

}  // namespace torvek_testing
