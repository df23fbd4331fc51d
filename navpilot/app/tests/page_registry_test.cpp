// The page registry: the table against the program's page list, and RegisterPages with a page whose
// constructor throws.
#include "navpilot/app/page_registry.h"

#include "navpilot/pages/configuration/configuration_common.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/pages/record/record_common.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/route_pages.h"
#include "navpilot/pages/route/route_result_pages.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_view.h"

#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

using navpilot::CPageManager;
using navpilot::PageConstruction;
using navpilot::PageRegistryRow;
using navpilot::PageRegistryTable;

// The family of a page ID and the class-name stem it gives ("ROUTE" -> "Route").
struct Family {
    // The start of the page ID, the start of the class name after its "C", and the direct base
    // usual in the family.
    std::string prefix, stem, base;
};
// No prefix here begins another one, so familyOf finds the same row whatever the order. A new
// family must keep that true or be placed with care.
const Family kFamilies[] = {{"NAVIGATION", "Navigation", "CNavigationCommon"},
                            {"CONFIGURATION", "Configuration", "CConfigurationCommon"},
                            {"RECORD", "Record", "CRecordCommon"},
                            {"ROUTE", "Route", "CRouteCommon"}};

// The site a page was built with, through its family's base; null for another class.
navpilot::CPageSite* siteOf(navpilot::CPageView* page) {
    if (auto* p = dynamic_cast<navpilot::CNavigationCommon*>(page)) return p->GetSite();
    if (auto* p = dynamic_cast<navpilot::CRecordCommon*>(page)) return p->GetSite();
    if (auto* p = dynamic_cast<navpilot::CConfigurationCommon*>(page)) return p->GetSite();
    if (auto* p = dynamic_cast<navpilot::CRouteCommon*>(page)) return p->GetSite();
    // These two route pages derive straight from CPageView, so the cast to CRouteCommon above
    // misses them and they need casts of their own.
    if (auto* p = dynamic_cast<navpilot::CRoute0*>(page)) return p->GetSite();
    if (auto* p = dynamic_cast<navpilot::CRoute32*>(page)) return p->GetSite();
    return nullptr;
}

// Matches only at position 0 of the ID. The result points into the static table, and is null for
// an ID of no family.
const Family* familyOf(const std::string& id) {
    for (const Family& f : kFamilies)
        if (id.rfind(f.prefix, 0) == 0) return &f;
    return nullptr;
}

TEST(PageRegistry, TheTableHoldsEveryPageOnceInItsFamilyOrder) {
    const auto table = PageRegistryTable();
    ASSERT_EQ(table.size(), 65u);
    std::set<std::string> ids;
    std::vector<std::string> familyRuns;
    std::map<std::string, int> byBase;
    for (const PageRegistryRow& row : table) {
        const std::string id = row.pageId;
        EXPECT_TRUE(ids.insert(id).second) << id;
        const Family* family = familyOf(id);
        ASSERT_NE(family, nullptr) << id;
        // A prefix is added only when it differs from the last one. A family split into two runs
        // would therefore appear twice and fail the comparison with the four expected names below.
        if (familyRuns.empty() || familyRuns.back() != family->prefix) familyRuns.push_back(family->prefix);
        // The class is named after the page: "ROUTE112" is CRoute112.
        EXPECT_EQ(std::string(row.pageClass), "C" + family->stem + id.substr(family->prefix.size())) << id;
        ++byBase[row.directBase];
        // Only route pages may have a base other than their family's usual one: CRouteTree or
        // CPageView, as the counts below show.
        if (std::string(row.directBase) != family->base) {
            EXPECT_EQ(family->prefix, "ROUTE") << id << " derives from " << row.directBase;
        }
        EXPECT_GE(row.dialogTemplate, 1001) << id;
        EXPECT_LE(row.dialogTemplate, 1102) << id;
        EXPECT_TRUE(row.create != nullptr) << id;
    }
    EXPECT_EQ(familyRuns, (std::vector<std::string>{"ROUTE", "NAVIGATION", "RECORD", "CONFIGURATION"}));
    // The counts add up to the 65 rows: 2 + 12 + 4 = 18 route pages, then 20, 19 and 8. Adding or
    // moving a page means changing both this map and the table size asserted above.
    EXPECT_EQ(byBase, (std::map<std::string, int>{{"CPageView", 2},
                                                  {"CRouteCommon", 12},
                                                  {"CRouteTree", 4},
                                                  {"CNavigationCommon", 20},
                                                  {"CRecordCommon", 19},
                                                  {"CConfigurationCommon", 8}}));
}

TEST(PageRegistry, RowsThatStandOut) {
    const auto table = PageRegistryTable();
    struct Expected {
        std::size_t index;
        const char* id;
        const char* base;
        int32_t dialogTemplate;
    };
    // Indexes are checked along with the IDs, so the order of the table is pinned too. The 18
    // route rows take 0 to 17, navigation starts at 18, record at 18 + 20 = 38, and the last
    // configuration row is 64.
    for (const Expected& e :
         {Expected{0, "ROUTE0", "CPageView", 1018}, Expected{7, "ROUTE112", "CRouteTree", 1016},
          Expected{15, "ROUTE32", "CPageView", 1027}, Expected{18, "NAVIGATION0111111", "CNavigationCommon", 1034},
          Expected{25, "NAVIGATION0", "CNavigationCommon", 1028},
          Expected{37, "NAVIGATION0C1", "CNavigationCommon", 1092}, Expected{38, "RECORD0", "CRecordCommon", 1049},
          Expected{53, "RECORD02C1", "CRecordCommon", 1085}, Expected{55, "RECORD02C3", "CRecordCommon", 1085},
          Expected{64, "CONFIGURATION06", "CConfigurationCommon", 1101}}) {
        // Compares characters; a plain equality on two C strings would compare their addresses.
        EXPECT_STREQ(table[e.index].pageId, e.id);
        EXPECT_STREQ(table[e.index].directBase, e.base) << e.id;
        EXPECT_EQ(table[e.index].dialogTemplate, e.dialogTemplate) << e.id;
    }
    std::set<std::string> routeTree;
    for (const PageRegistryRow& row : table)
        if (std::string(row.directBase) == "CRouteTree") routeTree.insert(row.pageId);
    EXPECT_EQ(routeTree, (std::set<std::string>{"ROUTE112", "ROUTE113", "ROUTE13", "ROUTE15"}));
    // Every dialog template serves one page, but for the two record pages that share one.
    std::map<int32_t, std::vector<std::string>> byTemplate;
    // Pages are collected in table order, so the shared template lists RECORD02C1 (row 53) before
    // RECORD02C3 (row 55), as the comparison below expects.
    for (const PageRegistryRow& row : table) byTemplate[row.dialogTemplate].push_back(row.pageId);
    for (const auto& [id, pages] : byTemplate)
        if (id == 1085) { EXPECT_EQ(pages, (std::vector<std::string>{"RECORD02C1", "RECORD02C3"})); }
        else EXPECT_EQ(pages.size(), 1u) << id;
}

TEST(PageRegistry, RegisterPagesBuildsEveryPageOnTheOneSite) {
    // The pane, frame and site are declared before the manager, so they are destroyed after it and
    // outlive the pages that were given them.
    QWidget pane;
    QObject frame;
    navpilot::PageSystemObjects system;
    navpilot::PageDataObjects data;
    navpilot::CPageSite site{&system, &data};
    CPageManager manager;
    manager.SetPageParent(&pane);
    // The middle member, the route edit state, is null here: building the pages, the route pages
    // among them, must not depend on it.
    ASSERT_TRUE(navpilot::RegisterPages(manager, PageConstruction{&site, nullptr, &frame}));
    const auto table = PageRegistryTable();
    // Asserted rather than expected, because the loop below uses the same index for the manager
    // and the table.
    ASSERT_EQ(manager.GetPageCount(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(manager.GetPage(i)->GetPageId(), table[i].pageId);
        EXPECT_EQ(manager.GetPage(i)->GetOwner(), &frame);
        // siteOf gives null for a class it doesn't know, so a page built on an unexpected base
        // fails here as surely as one built with another site.
        EXPECT_EQ(siteOf(manager.GetPage(i)), &site) << table[i].pageId;
        EXPECT_EQ(manager.GetPage(i)->GetPageManager(), &manager);
    }
    // The two pages on one template are distinct pages, each found by its own ID.
    EXPECT_NE(manager.FindPage("RECORD02C1"), manager.FindPage("RECORD02C3"));
    // Going to the second of the two pages shows that navigation resolves the page ID and not the
    // template number they share.
    EXPECT_TRUE(manager.GoTo("RECORD02C3", nullptr));
    EXPECT_EQ(manager.GetCurrentPage(), manager.FindPage("RECORD02C3"));
    // The written pages enter on the registry's bare site: no skin, no map, no status bar.
    for (const char* id : {"RECORD0", "RECORD012", "CONFIGURATION0", "CONFIGURATION02", "CONFIGURATION03",
                           "CONFIGURATION04", "CONFIGURATION05", "CONFIGURATION06", "CONFIGURATION011",
                           "CONFIGURATION01"}) {
        // The pages are entered one after another on the same manager, so each entry also moves
        // away from the page before it. The window is checked only after GoTo, once the page is
        // current.
        EXPECT_TRUE(manager.GoTo(id, nullptr));
        EXPECT_EQ(manager.GetCurrentPage(), manager.FindPage(id)) << id;
        EXPECT_NE(manager.GetCurrentPage()->GetWindow(), nullptr) << id;
    }
}

TEST(PageRegistry, AThrowingConstructorEndsRegistrationAndKeepsTheEarlierPages) {
    // A copy, so that the replaced creator below doesn't reach the shared table used by the other
    // tests.
    std::vector<PageRegistryRow> rows(PageRegistryTable().begin(), PageRegistryTable().end());
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // returning void.
    rows[9].create = [](const PageRegistryRow&, const PageConstruction&) -> std::unique_ptr<navpilot::CPageView> {
        throw std::bad_alloc();
    };
    CPageManager manager;
    // RegisterPages must turn the exception into a false result. The construction is empty as
    // well, so the nine pages before the failing row have to be built without a site, and the
    // manager without a page parent.
    EXPECT_FALSE(navpilot::RegisterPages(manager, PageConstruction{}, rows));
    // Row 9 throws, so rows 0 to 8 remain registered, in table order.
    ASSERT_EQ(manager.GetPageCount(), 9u);
    for (std::size_t i = 0; i < 9; ++i) { EXPECT_EQ(manager.GetPage(i)->GetPageId(), rows[i].pageId); }
    // Row 10 has a working creator, yet it must be absent: registration stops at the failing row
    // and doesn't skip over it.
    EXPECT_EQ(manager.FindPage(rows[10].pageId), nullptr);
}

}  // namespace
