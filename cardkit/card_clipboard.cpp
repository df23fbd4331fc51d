// Block layout of "TKCard Format":
//   offset  size  field
//     0      4    id of the process that wrote the block, little-endian
//     4      -    archive of the items: an object list of item records
#include "cardkit/card_clipboard.h"

#include "cardkit/item_obj.h"

#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/little_endian.h"

#include <QByteArray>
#include <QMimeData>

#include <unistd.h>

namespace cardkit {

void WriteCardItems(QMimeData& data, const std::vector<const CTKItemObj*>& items) {
    framework::MemoryStream stream;
    {
        // The id goes straight into the stream ahead of the archive, so the reader can check it
        // without parsing any items. Process 0x1234 gives the bytes 34 12 00 00.
        uint8_t pid[4];
        framework::writeU32LE(pid, static_cast<uint32_t>(::getpid()));
        stream.write(pid, sizeof pid);
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        // writeObjectList takes base-class pointers, so the item pointers are converted into a
        // second vector; the items themselves are not copied.
        std::vector<const framework::Serializable*> objects(items.begin(), items.end());
        ar.writeObjectList(objects);
        // Flushed before stream.bytes() is taken below, so that nothing the archive still buffers
        // is missing from the block.
        ar.flush();
    }
    const auto bytes = stream.bytes();
    data.setData(kCardClipboardFormat, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

std::vector<std::shared_ptr<CTKItemObj>> ReadCardItems(const QMimeData& data, CTKCardDoc* document) {
    std::vector<std::shared_ptr<CTKItemObj>> items;
    if (!data.hasFormat(kCardClipboardFormat)) return items;
    const QByteArray block = data.data(kCardClipboardFormat);
    // Guards the four-byte read below. A block of exactly 4 bytes passes and leaves the archive
    // zero bytes to read.
    if (block.size() < 4) return items;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
    if (framework::readU32LE(bytes) != static_cast<uint32_t>(::getpid())) return items;
    try {
        // The span only points into block, which therefore has to outlive the stream and the
        // archive.
        framework::ByteViewStream stream(std::span<const uint8_t>(bytes + 4, static_cast<size_t>(block.size() - 4)));
        framework::Archive ar(stream, framework::Archive::Mode::Load, &cardClasses());
        ar.setOwner(document);
        items = ReadItemList(ar);
    } catch (const framework::Exception&) {
        // A framework exception gives the same empty result as a missing format; other exception
        // types reach the caller.
        items.clear();
    }
    return items;
}

}  // namespace cardkit
