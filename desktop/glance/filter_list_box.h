#pragma once
// FilterListBox: the check-list box the quick search's option pages derive their genre and
// prefecture lists from. Items carry a check box; the base adds nothing else.
#include <QListWidget>

namespace glance {

class FilterListBox : public QListWidget {
public:
    explicit FilterListBox(QWidget* parent = nullptr) : QListWidget(parent) {}

    // Appends a checkable item and answers its index.
    int AddCheckItem(const QString& text, bool checked = false) {
        auto* item = new QListWidgetItem(text, this);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return row(item);
    }
    bool GetCheck(int index) const {
        const QListWidgetItem* it = item(index);
        return it && it->checkState() == Qt::Checked;
    }
    void SetCheck(int index, bool checked) {
        if (QListWidgetItem* it = item(index))
            it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
};

}  // namespace glance
