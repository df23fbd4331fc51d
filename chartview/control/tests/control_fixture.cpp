/*
 * Sets up what the control tests run on: one GUI application for the process, a small map folder
 * in which the Tokyo point lies in an area coded 13101, and a control whose events go to a log.
 * TestControl starts the application itself, while tests that create a control by ProgID call
 * app() first.
 */
#include "chartview/control/tests/control_fixture.h"

#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"

#include <cstdlib>

namespace mc_testing {

QApplication& app() {
    // QApplication keeps using argc and argv after construction, so both are static and the object
    // is not deleted. The first call also fixes its thread, so make it before starting a worker.
    static QApplication* a = [] {
        // The 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "chartview_control_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *a;
}

std::filesystem::path installPlacesFolder() {
    using namespace torvek_testing;
    using geostore::tagBE;
    const CTKPoint256 tokyo(kTokyoX, kTokyoY);
    MapFolderBuilder b;
    b.bmlMask = 0x09000000;  // levels 6 and 9
    std::vector<std::string> prefectures(12, "P");
    // The thirteenth entry, at index 12, because the 12 fillers stand for 1 to 12.
    prefectures.push_back("\x93\x8c\x8b\x9e\x93\x73");  // 13: "東京都" in Shift-JIS
    b.addTable(tagBE("CCMT"), colourTable({{1, 2}}));    // the political table is read after it
    b.addTable(tagBE("PLMT"), politicTable(prefectures, {{13101, "Chiyoda  ku"}}));
    // The area fills the block's whole 4096 by 4096 extent, so the point is inside it wherever it
    // falls in the unit.
    b.unit(CTKUnitCode(tokyo, 0x01000000))
        .objects.push_back({tagBE("FPBD"), areaPolygonBlock(4096, 4096, {{13101, {CTKPoint256(0, 0), CTKPoint256(4096, 0),
                                                                                    CTKPoint256(4096, 4096), CTKPoint256(0, 4096),
                                                                                    CTKPoint256(0, 0)}}})});
    b.unit(CTKUnitCode(tokyo, 0x08000000))
        .objects.push_back({tagBE("DPBD"), areaPolygonBlock(1000, 1000, {{7, {{0, 0}, {500, 0}, {500, 500}}}})});
    const std::filesystem::path folder = dataRoot() / "maps";
    b.write(folder);
    installMap(0, 1, folder.string());
    return folder;
}

TestControl::TestControl() {
    app();
    control = com::make<chartview::Lumvix>();
    log = com::make<EventLog>();
    EXPECT_EQ(link.advise(control->identity(), chartview::DIID__DLumvixEvents, log->identity()), com::S_OK);
}

// The body runs before the members are released, so the link is cut while control and log both
// still exist.
TestControl::~TestControl() { link.unadvise(); }

com::IDispatch* TestControl::dispatch() const { return control->as<chartview::DLumvix>(); }

}  // namespace mc_testing
