#pragma once
// A device folder of the test's own, stored as the receivers' device folder: serial ports made by
// linking a name (ttyS<n>) to a fresh pseudo-terminal, which is a character device any user may
// open, and other files beside them. Header only; link TorvekSerialTestSupport and the test's data
// root. The folder goes with the data root.
#include "platform/registry/registry.h"
#include "platform/serial/pty_pair.h"
#include "positioning/common/receiver_port.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace torvek_testing {

class SerialDeviceFolder {
public:
    SerialDeviceFolder() : folder_(dataRoot() / "dev") {
        std::filesystem::create_directories(folder_);
        EXPECT_TRUE(positioning::SetDeviceFolder(folder_.string()));
    }

    const std::filesystem::path& path() const { return folder_; }

    // A link named `name` in the folder to a new pseudo-terminal; answers the terminal's path.
    std::string AddPort(const std::string& name) {
        terminals_.push_back(std::make_unique<serial_testing::PtyPair>());
        std::filesystem::create_symlink(terminals_.back()->path(), folder_ / name);
        return terminals_.back()->path();
    }
    // A pseudo-terminal outside the folder, for a port table value to name.
    std::string AddTerminal() {
        terminals_.push_back(std::make_unique<serial_testing::PtyPair>());
        return terminals_.back()->path();
    }
    void AddRegularFile(const std::string& name) const { std::ofstream(folder_ / name) << "not a port"; }
    void Remove(const std::string& name) const { std::filesystem::remove(folder_ / name); }

    // Sets the port table's value "COM<n>".
    static void MapPort(int32_t number, const std::string& path) {
        registry::Key ports;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey,
                                      registry::KEY_ALL_ACCESS, ports),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(ports.setString("COM" + std::to_string(number), path), registry::ERROR_SUCCESS);
    }

private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<serial_testing::PtyPair>> terminals_;
};

}  // namespace torvek_testing
