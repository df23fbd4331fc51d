/*
 * Turns a resource number into an icon: two numbers read icon files from Qt resources, the genre
 * range is drawn from the genre key table, and others give the null handle.
 */
#include "navpilot/shell/map/map_icons.h"

#include "spotdirs/emptydir/genre_tables.h"

#include <QFile>

#include <cstdint>
#include <iterator>
#include <span>

namespace navpilot {

namespace {

com::IconHandle iconFileResource(const char* path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return com::IconHandle::fromIconFile(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

}  // namespace

com::IconHandle LoadMapIcon(int id) {
    if (id == IDI_VEHICLE_IMAGE) return iconFileResource(":/navpilot/map/icon510.ico");
    if (id == IDI_VEHICLE_MASK) return iconFileResource(":/navpilot/map/icon511.ico");
    static_assert(IDI_GENRE_END - IDI_GENRE_FIRST == std::size(emptydir::kGenreIconKeys));
    // The assertion above keeps this index inside the key table: 530 takes key 0 and 547 key 17.
    if (id >= IDI_GENRE_FIRST && id < IDI_GENRE_END)
        return com::IconHandle(
            emptydir::genreIconImage(emptydir::kGenreIconKeys[id - IDI_GENRE_FIRST], emptydir::kGenreIconSide));
    return {};
}

}  // namespace navpilot
