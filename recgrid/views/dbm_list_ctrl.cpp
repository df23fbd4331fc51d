#include "recgrid/views/dbm_list_ctrl.h"

#include "recgrid/engine/about_box.h"

#include <QWidget>

namespace recgrid {

namespace {
constexpr com::CLSID kPages[] = {CLSID_DBMListPropPage};
}  // namespace

const control::ControlInfo DBMListCtrl::controlInfo{
    .miscStatus = control::OLEMISC_SETCLIENTSITEFIRST | control::OLEMISC_ACTIVATEWHENVISIBLE |
                  control::OLEMISC_INSIDEOUT | control::OLEMISC_CANTLINKINSIDE | control::OLEMISC_RECOMPOSEONRESIZE,
    .toolboxBitmap = 3,
    .propertyPages = kPages};

void DBMListCtrl::aboutBox() { runAboutBox("qRC DBMList"); }

QWidget* DBMListPropPage::createPage(QWidget* parent) { return new QWidget(parent); }

}  // namespace recgrid
