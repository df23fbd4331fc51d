#pragma once
// The page registry: the one table of the program's 65 touch pages, in registration order, and
// RegisterPages, which the frame controller calls once at start-up to construct every page and hand
// it to the page manager. Each row names the page ID, the page class, its direct base, its dialog
// template and the factory that builds the page.
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <memory>
#include <span>

class QObject;

namespace navpilot {

class CPageManager;
class CPageSite;
class RouteEditState;

// What every page constructor takes, in this order.
struct PageConstruction {
    CPageSite* site = nullptr;
    RouteEditState* routeEdit = nullptr;  // the frame controller's
    QObject* owner = nullptr;             // the main frame: receives the page messages
};

struct PageRegistryRow;
using PageFactory = std::unique_ptr<CPageView> (*)(const PageRegistryRow& row, const PageConstruction& args);

struct PageRegistryRow {
    const char* pageId;
    const char* pageClass;
    const char* directBase;
    int32_t dialogTemplate;
    PageFactory create;
};

// The 65 rows in registration order.
std::span<const PageRegistryRow> PageRegistryTable();

// Constructs the pages of rows in order and registers each with the manager. A page the manager
// cannot take is deleted and the next row follows (the manager's answer does not end start-up).
// False when a constructor throws; the pages registered until then stay registered.
bool RegisterPages(CPageManager& manager, const PageConstruction& args);
bool RegisterPages(CPageManager& manager, const PageConstruction& args, std::span<const PageRegistryRow> rows);

}  // namespace navpilot
