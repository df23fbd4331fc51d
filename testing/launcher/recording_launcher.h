/*
 * Turns each launch call into one line of text, adds it to a LaunchRecord and picks the result
 * from that record. ServedLauncher registers a factory whose launchers hold the same record as the
 * test, so the test sets the answer and reads the calls through ServedLauncher::record while the
 * client sees only a COM object. The record is held by shared_ptr, so a launcher that a client
 * still holds after ServedLauncher has gone can go on writing to it.
 */
#pragma once
// A launcher that starts nothing: served under the launcher's class id while a ServedLauncher
// lives, so that whatever creates "qRC.Torvek.QuickLaunchObject.5" in the test process gets one
// that writes each call into the test's record ("LaunchTorvek <lon> <lat> <scale>") and answers
// as the record says. One served at a time per test.
#include "appservices/appservices_interfaces.h"
#include "appservices/quick_launch_object.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torvek_testing {

// The answer is read afresh on each call, so a test can change it between two calls of the same
// launcher.
struct LaunchRecord {
    enum class Answer { True, False, ErrorResult, Raise };
    Answer answer = Answer::True;
    std::vector<std::string> calls;
};

class RecordingLauncher : public appservices::QuickLaunchObject {
public:
    std::shared_ptr<LaunchRecord> record;

    // The call is stored before the answer is chosen, so calls that fail or throw are in the
    // record too.
    com::HRESULT answer(std::string call, com::VARIANT_BOOL* out) {
        record->calls.push_back(std::move(call));
        switch (record->answer) {
        case LaunchRecord::Answer::True: *out = com::VARIANT_TRUE; return com::S_OK;
        case LaunchRecord::Answer::False: *out = com::VARIANT_FALSE; return com::S_OK;
        // *out stays as the caller left it, so a caller has to look at the HRESULT before the
        // flag.
        case LaunchRecord::Answer::ErrorResult: return com::E_FAIL;
        case LaunchRecord::Answer::Raise: throw std::runtime_error("launcher raised");
        }
        return com::E_FAIL;
    }
    // at("LaunchNavPilot", 100, -20, 5000) gives "LaunchNavPilot 100 -20 5000".
    static std::string at(const char* name, int32_t lon, int32_t lat, int32_t scale) {
        return std::string(name) + " " + std::to_string(lon) + " " + std::to_string(lat) + " " + std::to_string(scale);
    }
    // The two texts are joined by one space without quotes: "a b" and "c" give "Launch a b c", and
    // an empty param leaves a space at the end.
    com::HRESULT Launch(com::BSTR file, com::BSTR param, com::VARIANT_BOOL* out) override {
        return answer("Launch " + std::string(com::bstrView(file)) + " " + std::string(com::bstrView(param)), out);
    }
    com::HRESULT LaunchTorvek(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return answer(at("LaunchTorvek", lon, lat, scale), out);
    }
    com::HRESULT LaunchTorvekWeb(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return answer(at("LaunchTorvekWeb", lon, lat, scale), out);
    }
    com::HRESULT LaunchChartSetupCE(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return answer(at("LaunchChartSetupCE", lon, lat, scale), out);
    }
    com::HRESULT LaunchChartSetupPZ(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return answer(at("LaunchChartSetupPZ", lon, lat, scale), out);
    }
    com::HRESULT LaunchNavPilot(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return answer(at("LaunchNavPilot", lon, lat, scale), out);
    }
    com::HRESULT LaunchDocsmith(int32_t lon, int32_t lat, int32_t scale, com::VARIANT_BOOL* out) override {
        return answer(at("LaunchDocsmith", lon, lat, scale), out);
    }
    com::HRESULT LaunchGlance(com::VARIANT_BOOL* out) override { return answer("LaunchGlance", out); }
    com::HRESULT LaunchContentSetup(com::VARIANT_BOOL* out) override { return answer("LaunchContentSetup", out); }
    com::HRESULT LaunchChartSetup(com::VARIANT_BOOL* out) override { return answer("LaunchChartSetup", out); }
    com::HRESULT LaunchDevSync(com::VARIANT_BOOL* out) override { return answer("LaunchDevSync", out); }
    com::HRESULT LaunchFormCrafter(com::BSTR file, com::VARIANT_BOOL* out) override {
        return answer("LaunchFormCrafter " + std::string(com::bstrView(file)), out);
    }
};

class ServedLauncher {
public:
    ServedLauncher() : record(std::make_shared<LaunchRecord>()) {
        // The lambda copies the shared_ptr and not this, so a factory that outlives ServedLauncher
        // still hands out a valid record.
        std::function<com::Ptr<com::IUnknown>()> make = [r = record]() {
            com::Ptr<RecordingLauncher> launcher = com::make<RecordingLauncher>();
            launcher->record = r;
            return com::Ptr<com::IUnknown>(launcher->identity());
        };
        auto factory = com::make<com::FunctionFactory<std::function<com::Ptr<com::IUnknown>()>>>(std::move(make));
        // Any result but S_OK leaves registered_ false, and the destructor then revokes nothing.
        registered_ = com::CoRegisterClassObject(appservices::CLSID_QuickLaunchObject, factory->identity(),
                                                 com::CLSCTX_INPROC_SERVER, 0, &cookie_) == com::S_OK;
    }
    ~ServedLauncher() {
        if (registered_) com::CoRevokeClassObject(cookie_);
    }
    // A copy would revoke the same cookie a second time.
    ServedLauncher(const ServedLauncher&) = delete;
    ServedLauncher& operator=(const ServedLauncher&) = delete;

    bool IsRegistered() const { return registered_; }
    std::shared_ptr<LaunchRecord> record;

private:
    uint32_t cookie_ = 0;
    bool registered_ = false;
};

}  // namespace torvek_testing
