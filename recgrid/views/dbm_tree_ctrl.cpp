#include "recgrid/views/dbm_tree_ctrl.h"

#include "recgrid/engine/about_box.h"

#include <QWidget>

namespace recgrid {

namespace {
constexpr com::CLSID kPages[] = {CLSID_DBMTreePropPage};
}  // namespace

const control::ControlInfo DBMTreeCtrl::controlInfo{
    .miscStatus = control::OLEMISC_SETCLIENTSITEFIRST | control::OLEMISC_ACTIVATEWHENVISIBLE |
                  control::OLEMISC_INSIDEOUT | control::OLEMISC_CANTLINKINSIDE | control::OLEMISC_RECOMPOSEONRESIZE,
    .toolboxBitmap = 2,
    .propertyPages = kPages};

void DBMTreeCtrl::aboutBox() { runAboutBox("qRC DBMTree"); }

QWidget* DBMTreePropPage::createPage(QWidget* parent) { return new QWidget(parent); }

}  // namespace recgrid
