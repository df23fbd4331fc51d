#pragma once
// The PortGps tests' machine: port and card table entries in the test's data root, and a device
// that tells when its measurement thread has taken a burst.
#include "platform/registry/registry.h"
#include "positioning/common/receiver_port.h"
#include "positioning/portgps/port_gps_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace portgps_testing {

inline void mapPort(int32_t number, const std::string& path) {
    registry::Key ports;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey, registry::KEY_ALL_ACCESS,
                                  ports),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(ports.setString("COM" + std::to_string(number), path), registry::ERROR_SUCCESS);
}

// A card table entry; a negative port writes none.
inline void addCard(const std::string& identifier, int64_t port, const std::string& description = {}) {
    registry::Key card;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, std::string(positioning::kCardTableKey) + "\\" + identifier,
                                  registry::KEY_ALL_ACCESS, card),
              registry::ERROR_SUCCESS);
    if (port >= 0) {
        ASSERT_EQ(card.setDword("Port", static_cast<uint32_t>(port)), registry::ERROR_SUCCESS);
    }
    if (!description.empty()) {
        ASSERT_EQ(card.setString("Description", description), registry::ERROR_SUCCESS);
    }
}

// The card's receiver is used as soon as its port opens (the tests' line needs no settling).
inline void noOpenWait() {
    registry::Key cards;
    ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kCardTableKey, registry::KEY_ALL_ACCESS,
                                  cards),
              registry::ERROR_SUCCESS);
    ASSERT_EQ(cards.setDword("OpenWait", 0), registry::ERROR_SUCCESS);
}

class CountingPortGps : public positioning::CPortGpsDevice {
public:
    ~CountingPortGps() override { Unload(); }
    // Waits until the measurement thread has taken count bursts, measured or not (the bound
    // only guards against a hang).
    bool waitForBursts(size_t count) {
        std::unique_lock lock(mutex_);
        return taken_.wait_for(lock, std::chrono::seconds(10), [&] { return bursts_ >= count; });
    }
    size_t bursts() {
        std::lock_guard lock(mutex_);
        return bursts_;
    }

protected:
    void OnFix() override {
        CPortGpsDevice::OnFix();
        std::lock_guard lock(mutex_);
        ++bursts_;
        taken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable taken_;
    size_t bursts_ = 0;
};

}  // namespace portgps_testing
