#pragma once
// The drop-down list from which DevSync's pages pick a memory card or a camera card: the removable
// volumes (never the root file system or a fixed disk), then the folders the user chose to stand
// for a card. Each item shows the volume's name and icon (a folder its path) and keeps its mount
// point or folder with one trailing "/", the form the profile stores.
#include "devsync/files/volume_source.h"

#include <QComboBox>

#include <memory>
#include <string>
#include <vector>

class QAbstractFileIconProvider;

namespace devsync {

class DriveCombo : public QComboBox {
public:
    explicit DriveCombo(QWidget* parent = nullptr, std::unique_ptr<VolumeSource> source = nullptr);
    ~DriveCombo() override;

    // Items get their volume's icon from here from the next fill on; the system's file icons when no
    // provider is given. Without it the items have no images.
    void AttachSystemImageList(std::unique_ptr<QAbstractFileIconProvider> provider = nullptr);
    // Empties the list and adds one item per card volume and per folder added; the index of the
    // last item, -1 when none.
    int FillDrives();
    // A folder the user chose, as an item of its own kept over later fills: its index (that of the
    // item already listing it, if any); -1, with nothing added, for a folder that may not stand for
    // a card (IsCardFolder).
    int AddFolder(const std::string& path);
    // Why AddFolder refuses the folder (None when it takes it), against the volumes listed.
    CardFolderRefusal RefusalOf(const std::string& path) const;
    // Selects the first item after `after` (-1: from the start) whose stored path is exactly the text;
    // its index, or -1 with the selection left alone.
    int SelectByText(int after, std::string_view path);
    // The item's stored path; empty for an item without one or an index out of range.
    std::string GetItemText(int index) const;

private:
    std::unique_ptr<VolumeSource> source_;
    std::vector<std::string> folders_;  // with their trailing "/"
    std::unique_ptr<QAbstractFileIconProvider> icons_;
};

}  // namespace devsync
