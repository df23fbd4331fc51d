// The history writer with the suite's own spot object ("lumvix.SpotObject", created by ProgID):
// the dispatch ids the writer reads by are the ones the spot object answers, and what the spot
// holds is what the file gives back.
#include "appservices/history_helper.h"
#include "appservices/registry_values.h"
#include "appservices/spot_history_document.h"
#include "history_fakes.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/text/utf.h"
#include "testing/data_root.h"
#include "xmldom/udox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace appservices;

namespace {

// A null parent gives null, so calls can be nested along a path and a missing step comes out as
// null at the end. Looks at direct children only and takes the first match.
uDOX::Node* childElement(uDOX::Node* parent, const char16_t* name) {
    for (uDOX::Node* n = parent ? parent->GetFirstChild() : nullptr; n; n = n->GetNextSibling())
        if (n->GetNodeType() == uDOX::ELEMENT_NODE && n->GetNodeName() == name) return n;
    return nullptr;
}

// A missing element is recorded as a failure, because the empty string returned for it could
// otherwise pass for an element that is there but empty.
std::string childText(uDOX::Node* parent, const char16_t* name) {
    uDOX::Node* child = childElement(parent, name);
    if (!child) {
        ADD_FAILURE() << "no element " << text::toUtf8(name);
        return {};
    }
    return text::toUtf8(child->GetText());
}

TEST(SpotHistoryWithSpotObject, WritesWhatTheSpotObjectHolds) {
    com::CLSID clsid;
    // An unregistered ProgID skips the test; a registered one whose object cannot be created fails
    // it at the assertion below.
    if (com::FAILED(com::CLSIDFromProgID("lumvix.SpotObject", &clsid)))
        GTEST_SKIP() << "the map display module (lumvix.SpotObject) is not built here";
    com::Ptr<com::IDispatch> spot = com::createInstance<com::IDispatch>("lumvix.SpotObject");
    ASSERT_TRUE(spot);
    ASSERT_TRUE(spot.query<ISpotObjectDispatch>()) << "the spot object answers its dispinterface";

    // Each property by its name: the writer's ids must be the ones the spot object gives them.
    struct Property {
        const char* name;
        com::DISPID id;
        com::Variant value;
        // Null marks the two coordinates, which sit under position/point and not directly under
        // the spot.
        const char16_t* element;
    };
    // No two values are alike, so two ids exchanged by mistake would show as wrong text in the
    // file.
    const Property properties[] = {
        {"Order", spot_dispid::Order, int32_t{7}, u"order"},
        {"PrefCode", spot_dispid::PrefCode, int32_t{13}, u"prefcode"},
        {"HighwayCode", spot_dispid::HighwayCode, int32_t{1101}, u"highwaycode"},
        {"Attribute", spot_dispid::Attribute, int32_t{4}, u"attribute"},
        {"Label", spot_dispid::Label, "東京タワー & 展望台", u"name"},
        {"LabelPronounce", spot_dispid::LabelPronounce, "とうきょうたわー", u"namepronounce"},
        {"Address", spot_dispid::Address, "東京都港区芝公園4-2-8", u"address"},
        {"AddressPronounce", spot_dispid::AddressPronounce, "とうきょうと", u"addresspronounce"},
        {"ZipCode", spot_dispid::ZipCode, "105-0011", u"zipcode"},
        {"Tel", spot_dispid::Tel, "03-3433-5111", u"tel"},
        {"Fax", spot_dispid::Fax, "03-0000-0000", u"fax"},
        {"URL", spot_dispid::URL, "http://example.jp/", u"url"},
        {"Mail", spot_dispid::Mail, "info@example.jp", u"mail"},
        {"Text", spot_dispid::Text, "<説明>", u"description"},
        {"GenreCode", spot_dispid::GenreCode, "0101", u"genre"},
        {"Longitude", spot_dispid::Longitude, int32_t{-466588928}, nullptr},
        {"Latitude", spot_dispid::Latitude, int32_t{32113664}, nullptr},
    };
    for (const Property& p : properties) {
        // An expectation and not an assertion, so one run reports every id that differs.
        EXPECT_EQ(com::dispidOf(spot.get(), p.name), p.id) << p.name;
        // The value is put by the id looked up from the name, not by the constant. The spot
        // therefore holds the right values even where a constant is wrong, and the file then shows
        // what the writer read by it.
        com::putProperty(spot.get(), com::dispidOf(spot.get(), p.name), p.value);
    }

    const fs::path folder = torvek_testing::dataRoot() / "History";
    fs::create_directories(folder);
    // AddHistory finds its folder through this value and does not create a missing one, so both
    // the folder and the value must be in place before the call.
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "HistoryPath", folder.string());
    auto container = com::make<history_test::FakeContainer>();
    container->objects = {spot.query<com::IUnknown>()};
    auto helper = com::make<HistoryHelper>();
    com::BSTR out = nullptr;
    ASSERT_EQ(helper->AddHistory(container.get(), &out), com::S_OK);
    // The adopting Bstr takes over the string AddHistory allocated and frees it at the end of the
    // statement; path keeps its own copy.
    const std::string path = com::Bstr::adopt(out).str();

    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    uDOX::FileInputSource source(text::toUtf16(path));
    ASSERT_TRUE(doc->Load(source));
    uDOX::Node* list = childElement(childElement(doc->GetChild(0, uDOX::ELEMENT_NODE), u"body"), u"spotlist");
    uDOX::Node* written = childElement(list, u"spot");
    // One check covers the whole path: a missing body, spotlist or spot ends up as null here.
    ASSERT_NE(written, nullptr);
    uDOX::Node* point = childElement(childElement(written, u"position"), u"point");
    ASSERT_NE(point, nullptr);
    for (const Property& p : properties) {
        // The expected text comes from the variant's own conversion, so the number 7 is compared
        // as "7" and the longitude keeps its minus sign.
        const std::string expected = p.value.toString();
        if (p.element)
            EXPECT_EQ(childText(written, p.element), expected) << p.name;
        else
            EXPECT_EQ(childText(point, p.id == spot_dispid::Longitude ? u"longitude" : u"latitude"), expected) << p.name;
    }
}

}  // namespace
