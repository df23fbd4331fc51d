#pragma once
// What the navigation import and export tests share: a card as a temporary folder with files written
// by the exchange codec, a user database made by RecLib and opened in the registered engine control,
// the message box answered and recorded, the stored records read back through the engine, and a
// wizard sheet shown over the main dialog.
#include "devsync/app/devsync_settings.h"
#include "devsync/app/main_dialog.h"
#include "devsync/exchange/navi_files.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/engine/spot_obj_info.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"
#include "testing/prompt_recorder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace navi_import_testing {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// A position in Tokyo, in the map's units.
constexpr int32_t kTokyoX = 128'000'000;
constexpr int32_t kTokyoY = 32'400'000;

// The main dialog with its engine and a wizard sheet over it, shown on its first page. `prepare`
// sets the sheet's choosers before it is shown.
template <class Sheet>
struct SheetOverDialog {
    devsync::CDevSyncApp app;
    devsync::CDevSyncDlg dialog{app};
    std::unique_ptr<Sheet> sheet;

    void open(int width, int height, const std::function<void(Sheet&)>& prepare) {
        EXPECT_TRUE(dialog.Initialize());
        sheet = std::make_unique<Sheet>(app, *dialog.Engine(), dialog.EngineControl(), &dialog);
        prepare(*sheet);
        sheet->resize(width, height);
        sheet->show();
        sheet->restart();
    }
};

using Messages = torvek_testing::PromptRecorder;

// The current test's card with its three folders and the picture folder.
inline fs::path card() {
    const fs::path root = torvek_testing::dataRoot() / "card";
    for (const char* folder : {"point", "route", "trace", "NAVI_IMG/SRAM_IMG"}) fs::create_directories(root / folder);
    return root;
}

// A JPEG picture of one colour.
inline void writeJpeg(const fs::path& path, int width, int height, QColor colour) {
    fs::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG"));
}

inline devsync::NaviRoute route(const std::string& name, std::vector<std::pair<int32_t, int32_t>> points) {
    devsync::NaviRoute r;
    r.name = name;
    r.complete = 1;
    for (const auto& [lon, lat] : points) r.insert(r.points().size(), {"P", lon, lat, devsync::kNaviVia});
    return r;
}

// A new user database in the test's data root.
inline std::string makeDatabase(const std::string& name = "user.dbm") {
    const fs::path p = torvek_testing::dataRoot() / name;
    reclib::CMWDBInterface maker;
    EXPECT_EQ(maker.CreateDB(p.string()), reclib::kOk);
    EXPECT_EQ(maker.CloseDB(), reclib::kOk);
    return p.string();
}

inline com::Ptr<com::IDispatch> engineControl() {
    return com::createInstance<com::IDispatch>(recgrid::kDBMEngineProgId);
}

inline int32_t firstAttribute(com::IDispatch* engine) {
    const com::Variant ids = com::call(engine, recgrid::engine::GetAttribID);
    const com::SafeArray list = com::SafeArray::copyOf(ids.parray);
    return list.at(list.lowerBound()).toInt32();
}

// A stored record as the engine gives it back: its kind and id from the spot object's reference.
struct StoredRecord {
    int kind = 0;
    int32_t id = 0;
};
inline StoredRecord recordOf(com::IDispatch* spot) {
    StoredRecord r;
    const std::string reference = com::getProperty(spot, recgrid::spotobj::ID).toString();
    reclib::CMwdbSpotObject::ParseCardReference(reference, &r.kind, &r.id);
    return r;
}

// The spot row's fields, read through the engine (the database must be open).
inline recgrid::SpotObjInfoSpot readSpot(com::IDispatch* engine, int32_t id) {
    const com::Ptr<com::IDispatch> spot =
        com::call(engine, recgrid::engine::GetCardSpotObject, int16_t{1}, id).toDispatch();
    EXPECT_TRUE(spot) << "row " << id;
    if (!spot) return {};
    EXPECT_TRUE(com::call(engine, recgrid::engine::ResetUserData, true, spot).toBool());
    auto info = std::make_shared<recgrid::SpotObjInfo>();
    const uint32_t handle = com::handles().add(info);
    EXPECT_TRUE(com::call(engine, recgrid::engine::GetSpotObjectInfo, spot, static_cast<int32_t>(handle)).toBool());
    com::handles().remove(handle);
    return info->spot;
}

// An object row's spot object (a route or a track), read through the engine.
inline com::Ptr<com::IDispatch> readObject(com::IDispatch* engine, int32_t id) {
    return com::call(engine, recgrid::engine::GetCardSpotObject, int16_t{2}, id).toDispatch();
}

// The 32-bit values of an array variant.
inline std::vector<int32_t> valuesOf(const com::Variant& v) {
    std::vector<int32_t> out;
    if (!(v.type() & com::VT_ARRAY) || !v.parray) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(a.lowerBound() + static_cast<int32_t>(i)).toInt32());
    return out;
}

inline std::vector<std::string> linksOf(const com::Variant& v) {
    std::vector<std::string> out;
    if (!(v.type() & com::VT_ARRAY) || !v.parray) return out;
    const com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(a.lowerBound() + static_cast<int32_t>(i)).toString());
    return out;
}

}  // namespace navi_import_testing
