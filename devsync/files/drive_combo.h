#pragma once
// The drop-down list of the computer's mounted volumes from which DevSync's pages pick a memory card
// or a camera card. Each item shows the volume's name and icon and keeps its mount point with one
// trailing "/", the form the profile stores.
#include "devsync/files/volume_source.h"

#include <QComboBox>

#include <memory>
#include <string>

class QAbstractFileIconProvider;

namespace devsync {

class DriveCombo : public QComboBox {
public:
    explicit DriveCombo(QWidget* parent = nullptr, std::unique_ptr<VolumeSource> source = nullptr);
    ~DriveCombo() override;

    // Items get their volume's icon from here from the next fill on; the system's file icons when no
    // provider is given. Without it the items have no images.
    void AttachSystemImageList(std::unique_ptr<QAbstractFileIconProvider> provider = nullptr);
    // Empties the list and adds one item per volume; the index of the last item, -1 when none.
    int FillDrives();
    // Selects the first item after `after` (-1: from the start) whose stored path is exactly the text;
    // its index, or -1 with the selection left alone.
    int SelectByText(int after, std::string_view path);
    // The item's stored path; empty for an item without one or an index out of range.
    std::string GetItemText(int index) const;

private:
    std::unique_ptr<VolumeSource> source_;
    std::unique_ptr<QAbstractFileIconProvider> icons_;
};

}  // namespace devsync
