/*
 * Fills a combo box with card volumes and user-chosen folders, keeping each path as bytes in the
 * item's user data. Volumes are read from source_ at every fill, while folders_ outlives clear()
 * and is appended after them. Lookups and selection compare the stored paths, not the text shown.
 */
#include "devsync/files/drive_combo.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace devsync {

namespace {

// The stored path sits in the item's user data as UTF-8 bytes, so comparisons are byte for byte.
constexpr int kPathRole = Qt::UserRole;

// "/card" and "/card//" both become "/card/"; the size check keeps "/" from being stripped to
// nothing.
std::string withOneTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path != "/")
        path += '/';
    return path;
}

}  // namespace

DriveCombo::DriveCombo(QWidget* parent, std::unique_ptr<VolumeSource> source)
    : QComboBox(parent), source_(source ? std::move(source) : MakeSystemVolumeSource()) {}

// Defaulted here because the header only forward-declares the icon provider, and unique_ptr needs
// the complete type to delete it.
DriveCombo::~DriveCombo() = default;

void DriveCombo::AttachSystemImageList(std::unique_ptr<QAbstractFileIconProvider> provider) {
    icons_ = provider ? std::move(provider) : std::make_unique<QFileIconProvider>();
}

int DriveCombo::FillDrives() {
    clear();
    int last = -1;
    for (const MountedVolume& volume : source_->volumes()) {
        if (!IsCardVolume(volume)) continue;
        QIcon icon;
        if (icons_ && !volume.rootPath.empty())
            icon = icons_->icon(QFileInfo(QString::fromStdString(volume.rootPath)));
        // Stays invalid for a volume without a path, which SelectByText skips and GetItemText
        // returns as empty.
        QVariant data;
        if (!volume.rootPath.empty())
            data = QByteArray::fromStdString(withOneTrailingSlash(volume.rootPath));
        addItem(icon, QString::fromStdString(volume.displayName), data);
        last = count() - 1;
    }
    for (const std::string& folder : folders_) {
        const QIcon icon = icons_ ? icons_->icon(QAbstractFileIconProvider::Folder) : QIcon();
        addItem(icon, QString::fromStdString(folder), QByteArray::fromStdString(folder));
        last = count() - 1;
    }
    return last;
}

int DriveCombo::AddFolder(const std::string& path) {
    const std::string folder = withOneTrailingSlash(path);
    // The list is searched before the refusal check, so a folder already shown gives its index and
    // is not stored twice in folders_.
    for (int i = 0; i < count(); ++i)
        if (GetItemText(i) == folder) return i;
    if (RefusalOf(path) != CardFolderRefusal::None) return -1;
    folders_.push_back(folder);
    const QIcon icon = icons_ ? icons_->icon(QAbstractFileIconProvider::Folder) : QIcon();
    addItem(icon, QString::fromStdString(folder), QByteArray::fromStdString(folder));
    return count() - 1;
}

CardFolderRefusal DriveCombo::RefusalOf(const std::string& path) const {
    return WhyNotCardFolder(path, source_->volumes());
}

int DriveCombo::SelectByText(int after, std::string_view path) {
    // An after of 2 starts at item 3; anything below -1 starts at 0.
    for (int i = std::max(after + 1, 0); i < count(); ++i) {
        const QVariant data = itemData(i, kPathRole);
        if (!data.isValid())
            continue;
        const QByteArray stored = data.toByteArray();
        // No slash is added to the argument: "/card" does not find "/card/".
        if (std::string_view(stored.constData(), static_cast<std::size_t>(stored.size())) == path) {
            setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

std::string DriveCombo::GetItemText(int index) const {
    if (index < 0 || index >= count())
        return {};
    return itemData(index, kPathRole).toByteArray().toStdString();
}

}  // namespace devsync
