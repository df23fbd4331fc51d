/*
 * Runs a SpotList against a host that answers with fixed values, so a test can compare what ends
 * up in a spot with known numbers. A fired event is copied into the log first and then handed to
 * the optional handler, which may alter the in/out argument or call the list again. Tests set the
 * handler and defaults before the call they examine, then read the outcome back as event ids and
 * label texts.
 */
#pragma once
// A spot list over a recording host: spots are the module's own, made by ProgID from the registered
// server; events are recorded and may run a handler that calls back into the list.
#include "chartview/chartview_ids.h"
#include "chartview/control/spots/spot_list.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace chartview::testing {

// A failed creation is a non-fatal test failure and yields null, so the label is put only on a
// spot that exists. With an empty label the property is left untouched.
inline com::Ptr<com::IDispatch> newSpot(const std::string& label = {}) {
    com::Ptr<com::IDispatch> spot;
    EXPECT_EQ(com::CoCreateInstance(CLSID_SpotObject, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject,
                                    spot.putVoid()),
              com::S_OK);
    if (spot && !label.empty()) com::putProperty(spot.get(), spot::Label, label);
    return spot;
}

inline std::string labelOf(com::IDispatch* spot) { return com::getProperty(spot, spot::Label).toString(); }

struct FiredEvent {
    com::DISPID id;
    std::vector<com::Variant> args;  // by-reference arguments as their values when fired
};

class RecordingHost : public SpotListHost {
public:
    void fireSpotEvent(com::DISPID id, const com::Variant* args, uint32_t count) override {
        FiredEvent e{id, {}};
        for (uint32_t i = 0; i < count; ++i) {
            com::Variant value;
            // Follows the reference and copies the value behind it, so a handler that later clears
            // the argument does not change what was logged.
            com::VariantCopyInd(&value, &args[i]);
            e.args.push_back(value);
        }
        // Logged before the handler runs: events fired from inside the handler come after this one
        // in the log.
        events.push_back(e);
        if (handler) {
            // The in/out argument as the handler sees it: the control's own variant.
            com::VARIANT* inout = nullptr;
            // Stays null for an event without such an argument, so a handler has to check the id
            // before it uses the pointer.
            for (uint32_t i = 0; i < count; ++i)
                if (args[i].vt == (com::VT_BYREF | com::VT_VARIANT)) inout = args[i].pvarVal;
            handler(id, inout);
        }
    }
    void spotsChanged() override { ++changes; }
    com::Ptr<com::IDispatch> newSpot() override { return testing::newSpot(); }
    com::Ptr<com::IDispatch> defaultTextFont() override { return textFont; }
    int32_t prefCodeAt(int32_t longitude, int32_t latitude) override {
        prefAsked.emplace_back(longitude, latitude);
        return 13101;
    }
    void stockSpotStyle(NewSpotStyle& style) override {
        style.foreColor = 0x00112233;
        style.backColor = 0x00445566;
        style.drawStyle = lumvixDrawStyleDash;
        style.fillStyle = lumvixFillStyle050;
    }

    std::vector<com::DISPID> ids() const {
        std::vector<com::DISPID> out;
        for (const auto& e : events) out.push_back(e.id);
        return out;
    }

    std::vector<FiredEvent> events;
    std::function<void(com::DISPID, com::VARIANT* inout)> handler;
    int changes = 0;
    com::Ptr<com::IDispatch> textFont = com::createFont(com::FontDescription{.name = "Text face"});
    std::vector<std::pair<int32_t, int32_t>> prefAsked;
};

class SpotListTest : public ::testing::Test {
protected:
    // Declared before the list, which is built on it and must be destroyed first.
    RecordingHost host;
    SpotList list{host};

    // Labels in the order of list.all(), which the tests compare as the drawing order.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& s : list.all()) out.push_back(labelOf(s.get()));
        return out;
    }
    std::vector<std::string> selectedLabels() const {
        std::vector<std::string> out;
        for (const auto& s : list.selected()) out.push_back(labelOf(s.get()));
        return out;
    }
};

}  // namespace chartview::testing
