/*
 * Turns a constant table of page descriptions into live page objects held by the page manager.
 * Each row carries a pointer to one of two factory templates, chosen by the constructor arguments
 * its page class takes. The registration loop calls that pointer, receives the page as a CPageView
 * in a unique_ptr, offers it to the manager and gives up ownership only once the manager accepts.
 * The loop itself reads nothing of a row but its factory; the page ID, class names and dialog
 * template are there for readers of the table.
 */
#include "navpilot/app/page_registry.h"

#include "navpilot/pages/configuration/configuration_pages.h"
#include "navpilot/pages/configuration/gps_receiver_page.h"
#include "navpilot/pages/configuration/integer_fields_page.h"
#include "navpilot/pages/navigation/driving_screen_page.h"
#include "navpilot/pages/navigation/error_page.h"
#include "navpilot/pages/navigation/map_reference_page.h"
#include "navpilot/pages/navigation/navigation_menu_pages.h"
#include "navpilot/pages/navigation/nearby_result_pages.h"
#include "navpilot/pages/navigation/nearby_search_page.h"
#include "navpilot/pages/navigation/recalculation_pages.h"
#include "navpilot/pages/navigation/reroute_pages.h"
#include "navpilot/pages/navigation/route_check_pages.h"
#include "navpilot/pages/navigation/track_pages.h"
#include "navpilot/pages/record/record_choice_pages.h"
#include "navpilot/pages/record/record_database_pages.h"
#include "navpilot/pages/record/record_location_pages.h"
#include "navpilot/pages/record/record_run_pages.h"
#include "navpilot/pages/route/route_calculation_pages.h"
#include "navpilot/pages/route/route_edit_page.h"
#include "navpilot/pages/route/route_pages.h"
#include "navpilot/pages/route/route_result_pages.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/pages/route/search/search_job_page.h"
#include "navpilot/pages/route/search/search_results_page.h"
#include "navpilot/pages/route/search/text_search_page.h"
#include "navpilot/shell/page_manager.h"

#include <iterator>

namespace navpilot {

namespace {

// A page of the navigation, record or configuration family: the site and the owner.
template <class Page>
std::unique_ptr<CPageView> CreateSitePage(const PageRegistryRow&, const PageConstruction& args) {
    // The row parameter is unnamed because nothing of it reaches the page: changing an ID or a
    // template number in the table does not change what the constructor is given. The result
    // converts from unique_ptr<Page> to unique_ptr<CPageView>, so Page must derive from CPageView,
    // and a page that is not taken is deleted through that base class.
    return std::make_unique<Page>(args.site, args.owner);
}

// A page of the route family: the site, the frame controller's route-edit state and the owner.
template <class Page>
std::unique_ptr<CPageView> CreateRoutePage(const PageRegistryRow&, const PageConstruction& args) {
    // The argument order must match the page constructors: site, route-edit state, owner. The
    // pointers are passed on as they come, without a null check, so a caller that leaves routeEdit
    // at its default hands each route page a null. A class lacking such a constructor fails to
    // compile at its table row.
    return std::make_unique<Page>(args.site, args.routeEdit, args.owner);
}

// Written once; a page's class replaces only its row's factory.
constexpr PageRegistryRow kPages[] = {
    {"ROUTE0", "CRoute0", "CPageView", 1018, &CreateRoutePage<CRoute0>},
    {"ROUTE1", "CRoute1", "CRouteCommon", 1001, &CreateRoutePage<CRoute1>},
    {"ROUTE11", "CRoute11", "CRouteCommon", 1002, &CreateRoutePage<CRoute11>},
    {"ROUTE111", "CRoute111", "CRouteCommon", 1012, &CreateRoutePage<CRoute111>},
    {"ROUTE1111", "CRoute1111", "CRouteCommon", 1013, &CreateRoutePage<CRoute1111>},
    {"ROUTE11111", "CRoute11111", "CRouteCommon", 1015, &CreateRoutePage<CRoute11111>},
    {"ROUTE11112", "CRoute11112", "CRouteCommon", 1014, &CreateRoutePage<CRoute11112>},
    {"ROUTE112", "CRoute112", "CRouteTree", 1016, &CreateRoutePage<CRoute112>},
    {"ROUTE113", "CRoute113", "CRouteTree", 1017, &CreateRoutePage<CRoute113>},
    {"ROUTE12", "CRoute12", "CRouteCommon", 1008, &CreateRoutePage<CRoute12>},
    {"ROUTE13", "CRoute13", "CRouteTree", 1010, &CreateRoutePage<CRoute13>},
    {"ROUTE15", "CRoute15", "CRouteTree", 1011, &CreateRoutePage<CRoute15>},
    {"ROUTE2", "CRoute2", "CRouteCommon", 1026, &CreateRoutePage<CRoute2>},
    {"ROUTE3", "CRoute3", "CRouteCommon", 1024, &CreateRoutePage<CRoute3>},
    {"ROUTE31", "CRoute31", "CRouteCommon", 1025, &CreateRoutePage<CRoute31>},
    {"ROUTE32", "CRoute32", "CPageView", 1027, &CreateRoutePage<CRoute32>},
    {"ROUTE33", "CRoute33", "CRouteCommon", 1097, &CreateRoutePage<CRoute33>},
    {"ROUTE4", "CRoute4", "CRouteCommon", 1094, &CreateRoutePage<CRoute4>},
    {"NAVIGATION0111111", "CNavigation0111111", "CNavigationCommon", 1034, &CreateSitePage<CNavigation0111111>},
    {"NAVIGATION01", "CNavigation01", "CNavigationCommon", 1029, &CreateSitePage<CNavigation01>},
    {"NAVIGATION011", "CNavigation011", "CNavigationCommon", 1030, &CreateSitePage<CNavigation011>},
    {"NAVIGATION0111", "CNavigation0111", "CNavigationCommon", 1035, &CreateSitePage<CNavigation0111>},
    {"NAVIGATION01111", "CNavigation01111", "CNavigationCommon", 1032, &CreateSitePage<CNavigation01111>},
    {"NAVIGATION011111", "CNavigation011111", "CNavigationCommon", 1033, &CreateSitePage<CNavigation011111>},
    {"NAVIGATION01111111", "CNavigation01111111", "CNavigationCommon", 1047, &CreateSitePage<CNavigation01111111>},
    {"NAVIGATION0", "CNavigation0", "CNavigationCommon", 1028, &CreateSitePage<CNavigation0>},
    {"NAVIGATION012", "CNavigation012", "CNavigationCommon", 1031, &CreateSitePage<CNavigation012>},
    {"NAVIGATION01211", "CNavigation01211", "CNavigationCommon", 1037, &CreateSitePage<CNavigation01211>},
    {"NAVIGATION012111", "CNavigation012111", "CNavigationCommon", 1048, &CreateSitePage<CNavigation012111>},
    {"NAVIGATION013", "CNavigation013", "CNavigationCommon", 1038, &CreateSitePage<CNavigation013>},
    {"NAVIGATION0131", "CNavigation0131", "CNavigationCommon", 1039, &CreateSitePage<CNavigation0131>},
    {"NAVIGATION0132", "CNavigation0132", "CNavigationCommon", 1040, &CreateSitePage<CNavigation0132>},
    {"NAVIGATION014", "CNavigation014", "CNavigationCommon", 1042, &CreateSitePage<CNavigation014>},
    {"NAVIGATION0141", "CNavigation0141", "CNavigationCommon", 1043, &CreateSitePage<CNavigation0141>},
    {"NAVIGATION0142", "CNavigation0142", "CNavigationCommon", 1044, &CreateSitePage<CNavigation0142>},
    {"NAVIGATION0143", "CNavigation0143", "CNavigationCommon", 1045, &CreateSitePage<CNavigation0143>},
    {"NAVIGATION02", "CNavigation02", "CNavigationCommon", 1046, &CreateSitePage<CNavigation02>},
    {"NAVIGATION0C1", "CNavigation0C1", "CNavigationCommon", 1092, &CreateSitePage<CNavigation0C1>},
    {"RECORD0", "CRecord0", "CRecordCommon", 1049, &CreateSitePage<CRecord0>},
    {"RECORD01", "CRecord01", "CRecordCommon", 1051, &CreateSitePage<CRecord01>},
    {"RECORD011", "CRecord011", "CRecordCommon", 1050, &CreateSitePage<CRecord011>},
    {"RECORD012", "CRecord012", "CRecordCommon", 1055, &CreateSitePage<CRecord012>},
    {"RECORD01C0", "CRecord01C0", "CRecordCommon", 1070, &CreateSitePage<CRecord01C0>},
    {"RECORD02", "CRecord02", "CRecordCommon", 1068, &CreateSitePage<CRecord02>},
    {"RECORD021", "CRecord021", "CRecordCommon", 1073, &CreateSitePage<CRecord021>},
    {"RECORD0211", "CRecord0211", "CRecordCommon", 1082, &CreateSitePage<CRecord0211>},
    {"RECORD02111", "CRecord02111", "CRecordCommon", 1084, &CreateSitePage<CRecord02111>},
    {"RECORD0212", "CRecord0212", "CRecordCommon", 1083, &CreateSitePage<CRecord0212>},
    {"RECORD022", "CRecord022", "CRecordCommon", 1076, &CreateSitePage<CRecord022>},
    {"RECORD02211", "CRecord02211", "CRecordCommon", 1074, &CreateSitePage<CRecord02211>},
    {"RECORD02C0", "CRecord02C0", "CRecordCommon", 1080, &CreateSitePage<CRecord02C0>},
    {"RECORD02C01", "CRecord02C01", "CRecordCommon", 1077, &CreateSitePage<CRecord02C01>},
    {"RECORD02C011", "CRecord02C011", "CRecordCommon", 1078, &CreateSitePage<CRecord02C011>},
    {"RECORD02C1", "CRecord02C1", "CRecordCommon", 1085, &CreateSitePage<CRecord02C1>},
    {"RECORD02C2", "CRecord02C2", "CRecordCommon", 1100, &CreateSitePage<CRecord02C2>},
    {"RECORD02C3", "CRecord02C3", "CRecordCommon", 1085, &CreateSitePage<CRecord02C3>},
    {"RECORD02C4", "CRecord02C4", "CRecordCommon", 1102, &CreateSitePage<CRecord02C4>},
    {"CONFIGURATION0", "CConfiguration0", "CConfigurationCommon", 1087, &CreateSitePage<CConfiguration0>},
    {"CONFIGURATION01", "CConfiguration01", "CConfigurationCommon", 1086, &CreateSitePage<CConfiguration01>},
    {"CONFIGURATION011", "CConfiguration011", "CConfigurationCommon", 1088, &CreateSitePage<CConfiguration011>},
    {"CONFIGURATION02", "CConfiguration02", "CConfigurationCommon", 1090, &CreateSitePage<CConfiguration02>},
    {"CONFIGURATION03", "CConfiguration03", "CConfigurationCommon", 1091, &CreateSitePage<CConfiguration03>},
    {"CONFIGURATION04", "CConfiguration04", "CConfigurationCommon", 1093, &CreateSitePage<CConfiguration04>},
    {"CONFIGURATION05", "CConfiguration05", "CConfigurationCommon", 1098, &CreateSitePage<CConfiguration05>},
    {"CONFIGURATION06", "CConfiguration06", "CConfigurationCommon", 1101, &CreateSitePage<CConfiguration06>},
};

}  // namespace

// The span takes its length from the array, so a row added to or removed from the table needs no
// count changed here. The array has static storage, which lets callers keep the span, and pointers
// to its rows, for as long as the program runs.
std::span<const PageRegistryRow> PageRegistryTable() { return kPages; }

// The start-up form, fixed to the built-in table. The work is in the overload below, which also
// accepts other rows, such as a subset of the table.
bool RegisterPages(CPageManager& manager, const PageConstruction& args) {
    return RegisterPages(manager, args, PageRegistryTable());
}

// Rows are handled strictly one after another: a page is built, offered and either handed over or
// deleted before the next factory runs. An empty span constructs nothing and returns true.
bool RegisterPages(CPageManager& manager, const PageConstruction& args, std::span<const PageRegistryRow> rows) {
    // The try block surrounds the whole loop, not a single row, so the first exception ends
    // registration. If row 20 of the 65 throws, the outcome of the 19 rows before it stands and
    // the 45 after it are not attempted. Moving the try inside the loop would change that.
    try {
        for (const PageRegistryRow& row : rows) {
            // Each row needs a factory: the pointer is called without a check, and calling a null
            // function pointer is undefined behaviour, not an exception the catch below could turn
            // into false.
            std::unique_ptr<CPageView> page = row.create(row, args);
            // A null page is skipped without asking the manager. The manager gets a plain pointer
            // first, and release() follows only on a true answer; releasing earlier would leak a
            // refused page. After a refusal, or if RegisterPage throws, the unique_ptr still owns
            // the page and deletes it on leaving the scope.
            if (page && manager.RegisterPage(page.get())) page.release();
        }
    } catch (...) { return false; }
    // True means only that no exception ended the loop, not that each page was taken: with 2 of 65
    // pages refused, 63 are registered and the answer is still true.
    return true;
}

}  // namespace navpilot
