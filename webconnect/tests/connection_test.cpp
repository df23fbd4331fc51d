// The connection state as one table over an injected system: each row starts from a fresh
// process state, sets what the system reports, runs calls on one or two objects and compares
// their answers, the marker and what the system was asked to do.
#include "platform/registry/registry.h"
#include "webconnect/connection_manager.h"
#include "webconnect/inet_connect_object.h"
#include "webconnect/network_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace webconnect;

namespace {

// Plays the network with settable outcomes and counts what it was asked to do. A successful dial
// or hang-up changes modem, so later connectedState calls see the result; lan changes only when a
// test sets it.
class FakeSystem : public NetworkSystem {
public:
    bool lan = false;
    bool modem = false;
    bool dialSucceeds = true;
    bool hangUpSucceeds = true;
    int dials = 0;
    int hangUps = 0;

    bool connectedState(uint32_t& flags) override {
        // Both kinds can be up at once: modem and lan together give 0x01 | 0x02 = 0x03, and
        // neither gives 0 with a false answer.
        flags = (modem ? INTERNET_CONNECTION_MODEM : 0) | (lan ? INTERNET_CONNECTION_LAN : 0);
        return modem || lan;
    }
    bool autodial() override {
        ++dials;
        if (dialSucceeds) modem = true;
        return dialSucceeds;
    }
    bool hangUp() override {
        ++hangUps;
        if (hangUpSucceeds) modem = false;
        return hangUpSucceeds;
    }
};

// The OnOther steps run on the second object and the rest on the first, except ModemComesUp, which
// calls no object and changes the fake directly.
enum class Step { Link, UnLink, Confirm, Before, Complete, ModemComesUp, LinkOnOther, ConfirmOnOther };
constexpr int kNoAnswer = 2;  // a step that answers nothing

// The four flags configure the fake before the steps; marker, dials and hangUps are compared once,
// after the last step.
struct Row {
    const char* name;
    bool lan, modem, dialSucceeds, hangUpSucceeds;
    std::vector<std::pair<Step, int>> steps;  // step and its expected answer (1 true, 0 false)
    int32_t marker;
    int dials, hangUps;
};

int runStep(Step s, INetConnectObject& one, INetConnectObject& other, FakeSystem& system) {
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a method that returns S_OK without
    // writing its answer fails the check after the switch.
    com::VARIANT_BOOL b = 5;
    com::Bstr url("https://example.invalid/");
    switch (s) {
    case Step::Link: EXPECT_EQ(one.Link(7, &b), com::S_OK); break;
    case Step::UnLink: EXPECT_EQ(one.UnLink(&b), com::S_OK); break;
    case Step::Confirm: EXPECT_EQ(one.IsNecessaryConfirmUnLink(&b), com::S_OK); break;
    case Step::Before: EXPECT_EQ(one.OnBeforeNavigate(7, url.get()), com::S_OK); return kNoAnswer;
    case Step::Complete: EXPECT_EQ(one.OnNavigateComplete(7, url.get()), com::S_OK); return kNoAnswer;
    case Step::ModemComesUp: system.modem = true; return kNoAnswer;
    case Step::LinkOnOther: EXPECT_EQ(other.Link(0, &b), com::S_OK); break;
    case Step::ConfirmOnOther: EXPECT_EQ(other.IsNecessaryConfirmUnLink(&b), com::S_OK); break;
    }
    EXPECT_TRUE(b == com::VARIANT_TRUE || b == com::VARIANT_FALSE);
    return b == com::VARIANT_TRUE ? 1 : 0;
}

// The manager and the injected system are process-wide, so both are put back before and after each
// test; otherwise a marker of 777 left by one test would change how UnLink behaves in the next.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_shared<FakeSystem>();
        setNetworkSystem(system);
        ConnectionManager::process().ResetProcessState();
    }
    void TearDown() override {
        setNetworkSystem(nullptr);
        ConnectionManager::process().ResetProcessState();
    }
    std::shared_ptr<FakeSystem> system;
};

TEST_F(ConnectionTest, StateOverTheSystemsAnswers) {
    using S = Step;
    // In the failed hang-up row, Link dials once, which sets modem and the marker 777; UnLink asks
    // for one hang-up, answers 0 and still resets the marker to -1, so Confirm answers 0 although
    // modem is still true. In the row that claims a connection by navigation, Before notes no
    // modem, Complete sets 777, and Confirm turns from 0 to 1 once ModemComesUp raises the modem
    // flag.
    const Row rows[] = {
        {"connected through a network card: taken over without dialling, no confirmation",
         true, false, true, true, {{S::Link, 1}, {S::Confirm, 0}}, kOwnConnection, 0, 0},
        {"link, unlink, then nothing to confirm",
         false, false, true, true, {{S::Link, 1}, {S::Confirm, 1}, {S::UnLink, 1}, {S::Confirm, 0}}, kNoConnection, 1, 1},
        {"unlink without link hangs nothing up",
         false, true, true, true, {{S::UnLink, 1}}, kNoConnection, 0, 0},
        {"a dial the user cancels",
         false, false, false, true, {{S::Link, 0}, {S::Confirm, 0}}, kNoConnection, 1, 0},
        {"a second link keeps the connection",
         false, false, true, true, {{S::Link, 1}, {S::Link, 1}}, kOwnConnection, 1, 0},
        {"a hang-up that fails still resets",
         false, false, true, false, {{S::Link, 1}, {S::UnLink, 0}, {S::Confirm, 0}}, kNoConnection, 1, 1},
        {"navigation without a modem connection makes the connection the suite's",
         false, false, true, true, {{S::Before, kNoAnswer}, {S::Complete, kNoAnswer}, {S::Confirm, 0},
                                    {S::ModemComesUp, kNoAnswer}, {S::Confirm, 1}}, kOwnConnection, 0, 0},
        {"navigation over a modem connection that was already up changes nothing",
         false, true, true, true, {{S::Before, kNoAnswer}, {S::Complete, kNoAnswer}, {S::Confirm, 0}}, kNoConnection, 0, 0},
        {"two objects share one state",
         false, false, true, true, {{S::LinkOnOther, 1}, {S::Confirm, 1}, {S::UnLink, 1}, {S::ConfirmOnOther, 0}},
         kNoConnection, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectionManager::process().ResetProcessState();
        *system = FakeSystem{};
        system->lan = row.lan;
        system->modem = row.modem;
        system->dialSucceeds = row.dialSucceeds;
        system->hangUpSucceeds = row.hangUpSucceeds;
        auto one = com::make<INetConnectObject>();
        auto other = com::make<INetConnectObject>();
        for (std::size_t i = 0; i < row.steps.size(); ++i)
            EXPECT_EQ(runStep(row.steps[i].first, *one, *other, *system), row.steps[i].second) << "step " << i;
        EXPECT_EQ(ConnectionManager::process().GetMarker(), row.marker);
        EXPECT_EQ(system->dials, row.dials);
        EXPECT_EQ(system->hangUps, row.hangUps);
    }
}

// The fake starts unconnected with dialling allowed, so Link dials once and reaches marker 777
// although it answers E_FAIL. UnLink then finds that marker and the modem up, and hangs up once.
TEST_F(ConnectionTest, NullResultPointersAnswerEFailAfterTheWork) {
    auto object = com::make<INetConnectObject>();
    EXPECT_EQ(object->Link(0, nullptr), com::E_FAIL);
    EXPECT_EQ(system->dials, 1);
    EXPECT_EQ(ConnectionManager::process().GetMarker(), kOwnConnection);
    EXPECT_EQ(object->IsNecessaryConfirmUnLink(nullptr), com::E_FAIL);
    EXPECT_EQ(object->UnLink(nullptr), com::E_FAIL);
    EXPECT_EQ(system->hangUps, 1);
    EXPECT_EQ(ConnectionManager::process().GetMarker(), kNoConnection);
    com::Ptr<IShowPropertySheet> sheet = com::Ptr<IINetConnect>(object.get()).query<IShowPropertySheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Show(0, nullptr), com::E_FAIL);
}

TEST_F(ConnectionTest, ThereIsNoInternetOptionsPanelToShow) {
    auto object = com::make<INetConnectObject>();
    // Starts as VARIANT_TRUE so that the VARIANT_FALSE checked below must have been written by
    // Show.
    com::VARIANT_BOOL shown = com::VARIANT_TRUE;
    EXPECT_EQ(object->Show(0, &shown), com::S_OK);
    EXPECT_EQ(shown, com::VARIANT_FALSE);
    EXPECT_EQ(defaultSettings().Name(), "DefaultSettings");
}

TEST_F(ConnectionTest, MembersByDispatchId) {
    // With the network card up, Link answers true by taking the connection over, and the
    // confirmation is false because the flags are 0x02, without the modem bit 0x01.
    system->lan = true;
    auto object = com::make<INetConnectObject>();
    com::IDispatch* d = static_cast<IINetConnect*>(object.get());
    EXPECT_EQ(com::call(d, 0x60020000, int32_t{0}).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(com::call(d, 0x60020002).boolVal, com::VARIANT_FALSE);
    com::call(d, 0x60020003, int32_t{0}, "https://example.invalid/");
    EXPECT_EQ(com::dispidOf(d, "OnNavigateComplete"), 0x60020004);
}

TEST(DialUpStandIn, DialsTheDefaultEntryOfTheRegistryStore) {
    setNetworkSystem(nullptr);
    auto system = networkSystem();
    uint32_t flags = 0;
    EXPECT_TRUE(system->connectedState(flags));  // the network is taken as reachable
    EXPECT_EQ(flags, INTERNET_CONNECTION_LAN);
    EXPECT_FALSE(system->autodial());            // no dial-up entry yet

    registry::Key remote, entry;
    ASSERT_EQ(registry::createKey(registry::HKEY_CURRENT_USER, "RemoteAccess", registry::KEY_ALL_ACCESS, remote),
              registry::ERROR_SUCCESS);
    remote.setString("InternetProfile", "プロバイダ");
    EXPECT_FALSE(system->autodial());  // named, but not there
    ASSERT_EQ(registry::createKey(remote, "Profile\\プロバイダ", registry::KEY_ALL_ACCESS, entry), registry::ERROR_SUCCESS);
    EXPECT_TRUE(system->autodial());
    EXPECT_TRUE(system->connectedState(flags));
    EXPECT_EQ(flags, INTERNET_CONNECTION_MODEM);
    EXPECT_TRUE(system->hangUp());
    EXPECT_TRUE(system->connectedState(flags));
    EXPECT_EQ(flags, INTERNET_CONNECTION_LAN);
}

}  // namespace
