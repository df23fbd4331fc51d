#include "recgrid/export/export_kind_tree.h"

#include "recgrid/engine/recgrid_ids.h"

#include "platform/com/gui/icon.h"
#include "platform/com/safearray.h"
#include "reclib/mwdb_interface.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

namespace recgrid {

namespace {

void setChecked(QTreeWidgetItem* item, bool on) { item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }
bool checked(const QTreeWidgetItem* item) { return item && item->checkState(0) == Qt::Checked; }

QTreeWidgetItem* checkItem(const QString& text, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, icon);
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

std::vector<bool> ticksOf(const QTreeWidgetItem* root) {
    std::vector<bool> ticks;
    if (!root) return ticks;
    for (int i = 0; i < root->childCount(); ++i) ticks.push_back(checked(root->child(i)));
    return ticks;
}

}  // namespace

com::Variant KindTreeSelection(const std::vector<bool>& spotTicks, bool spotRootTicked,
                               const std::vector<bool>& objectTicks, bool objectRootTicked) {
    std::vector<int32_t> positions;
    const int32_t spotCount = static_cast<int32_t>(spotTicks.size());
    for (int32_t i = 0; i < spotCount; ++i) {
        if (spotRootTicked || spotTicks[static_cast<size_t>(i)]) positions.push_back(i);
    }
    for (size_t t = 0; t < objectTicks.size(); ++t) {
        if (objectRootTicked || objectTicks[t]) positions.push_back(spotCount + static_cast<int32_t>(t));
    }
    if (positions.empty()) return {};
    return com::Variant(com::SafeArray::fromInt32s(positions));
}

CExportKindTree::CExportKindTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(16, 16));
    // Qt has toggled the box already (a click on it or the space key), as the rule expects.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!applying_) applyCheckRule(item);
    });
}

void CExportKindTree::Fill(reclib::CMWDBInterface& connection, bool withObjectTypes) {
    applying_ = true;
    clear();
    spotRoot_ = nullptr;
    objectRoot_ = nullptr;
    QStyle* style = QApplication::style();
    const QIcon folder = style->standardIcon(QStyle::SP_DirIcon);
    spotRoot_ = checkItem(QString::fromUtf8("ｽﾎﾟｯﾄ"), folder);
    addTopLevelItem(spotRoot_);
    if (withObjectTypes) {
        objectRoot_ = checkItem(QString::fromUtf8("図形"), style->standardIcon(QStyle::SP_FileIcon));
        addTopLevelItem(objectRoot_);
    }
    reclib::CAttribTable& kinds = connection.GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t iconId = 0;
        kinds.GetAttribName(i, name);
        kinds.GetAttribIcon(i, iconId);
        com::IconHandle icon;
        QSize size;
        QIcon shown;
        if (connection.GetIconTable().GetIconHandle(iconId, icon, size) == reclib::kOk && icon) {
            shown = QIcon(QPixmap::fromImage(icon.image()));
        }
        spotRoot_->addChild(checkItem(QString::fromStdString(name), shown));
    }
    if (objectRoot_) {
        for (const char* type : kObjectTypeNames) objectRoot_->addChild(checkItem(QString::fromUtf8(type), folder));
        objectRoot_->setExpanded(true);
    }
    spotRoot_->setExpanded(true);
    setCurrentItem(spotRoot_);
    applying_ = false;
}

void CExportKindTree::applyCheckRule(QTreeWidgetItem* item) {
    applying_ = true;
    if (item == spotRoot_ || (item && item == objectRoot_)) {
        const bool on = checked(item);
        for (int i = 0; i < item->childCount(); ++i) setChecked(item->child(i), on);
        item->setExpanded(true);
        setCurrentItem(item);
    } else if (item) {
        for (QTreeWidgetItem* root : {spotRoot_, objectRoot_}) {
            if (!root) continue;
            bool all = root->childCount() > 0;
            for (int i = 0; i < root->childCount(); ++i) all = all && checked(root->child(i));
            setChecked(root, all);
        }
        setCurrentItem(item);
    }
    applying_ = false;
}

com::Variant CExportKindTree::GetSelection() const {
    return KindTreeSelection(ticksOf(spotRoot_), checked(spotRoot_), ticksOf(objectRoot_), checked(objectRoot_));
}

}  // namespace recgrid
