/*
 * Gives the tests a database file under the test data root, the schema of a table flattened into
 * comparable rows, and a checker picture in two forms. fieldsOf and indexesOf read the table
 * definition through the database object and copy it into plain structs, which PrintTo spells out.
 * checkerIcon encodes the picture as icon bytes, while checkerImage draws it straight into a
 * QImage. Both take their colours from the same palette and checkerIndex, so a change to either
 * moves both results together.
 */
#include "reclib/tests/table_fixture.h"

#include "testing/data_root.h"

namespace reclib_test {

namespace {
// Writes the low n bytes of v least significant first, so 64 over 4 bytes becomes 40 00 00 00 in
// hex. The buffer must already reach at + n, as nothing here grows it.
void put(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// The sixteen colours of the 4-bit palette, as red, green, blue.
constexpr uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// Pixel (3, 0) gives 0 + 0 and colour 1, (4, 0) gives 1 + 0 and colour 14, (4, 4) gives 1 + 1 and
// colour 1 again.
int checkerIndex(int x, int y) { return ((x / 4 + y / 4) % 2) ? 14 : 1; }
}  // namespace

std::filesystem::path databasePath(const std::string& name) { return torvek_testing::dataRoot() / name; }

std::unique_ptr<dao::Database> newDatabase(const std::string& name) {
    return dao::Database::create(databasePath(name));
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// row types.
void PrintTo(const FieldRow& r, std::ostream* os) {
    *os << r.name << " type " << r.type << " size " << r.size << " attributes " << r.attributes << " required "
        << r.required << " zero length " << r.zeroLength << " caption \"" << r.caption << "\"";
}

void PrintTo(const IndexRow& r, std::ostream* os) {
    *os << r.name << " (" << r.fields << ") primary " << r.primary << " unique " << r.unique << " required "
        << r.required << " ignore nulls " << r.ignoreNulls;
}

std::vector<FieldRow> fieldsOf(const dao::Database& db, const std::string& table) {
    std::vector<FieldRow> rows;
    for (const dao::FieldInfo& f : db.tableDef(table).fields) {
        // A field without the property reads "(none)", which keeps it distinct from one whose
        // caption is empty.
        const auto caption = f.property("Caption");
        rows.push_back({f.name, f.type, f.size, f.attributes, f.required, f.allowZeroLength,
                        caption ? caption->asText() : std::string("(none)")});
    }
    return rows;
}

std::vector<IndexRow> indexesOf(const dao::Database& db, const std::string& table) {
    std::vector<IndexRow> rows;
    for (const dao::IndexInfo& i : db.tableDef(table).indexes) {
        std::string fields;
        for (const dao::IndexField& f : i.fields) {
            if (!fields.empty()) fields += ',';
            if (f.descending) fields += '-';
            fields += f.name;
        }
        rows.push_back({i.name, fields, i.primary, i.unique, i.required, i.ignoreNulls});
    }
    return rows;
}

std::vector<uint8_t> checkerIcon(int width, int height) {
    // Rows are padded to whole 32-bit units: a width of 16 takes 8 colour bytes and 4 mask bytes,
    // the mask needing only 2 of them.
    const std::size_t colourRow = (static_cast<std::size_t>(width) * 4 + 31) / 32 * 4;
    const std::size_t maskRow = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t colourAt = 40 + 16 * 4;
    const std::size_t maskAt = colourAt + colourRow * static_cast<std::size_t>(height);
    std::vector<uint8_t> b(maskAt + maskRow * static_cast<std::size_t>(height), 0);
    // The header's height counts the colour rows and the mask rows together, hence twice the
    // picture's height.
    put(b, 0, 40, 4), put(b, 4, static_cast<uint32_t>(width), 4), put(b, 8, static_cast<uint32_t>(2 * height), 4);
    put(b, 12, 1, 2), put(b, 14, 4, 2);
    for (int i = 0; i < 16; ++i) {
        // Palette entries are stored blue, green, red and a zero byte, so colour 1 (0x800000)
        // becomes 00 00 80 00.
        b[colourAt - 64 + 4 * static_cast<std::size_t>(i)] = static_cast<uint8_t>(kPalette[i]);
        b[colourAt - 63 + 4 * static_cast<std::size_t>(i)] = static_cast<uint8_t>(kPalette[i] >> 8);
        b[colourAt - 62 + 4 * static_cast<std::size_t>(i)] = static_cast<uint8_t>(kPalette[i] >> 16);
    }
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up: with a height of 32, y = 0 lands in row 31.
        const std::size_t row = static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const int index = checkerIndex(x, y);
            // Two pixels share a byte, the left one in the high half, so the second is OR-ed in
            // beside the first.
            b[colourAt + row * colourRow + static_cast<std::size_t>(x / 2)] |=
                static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
        b[maskAt + row * maskRow] |= 0x80;  // x = 0 transparent
    }
    return b;
}

QImage checkerImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = kPalette[checkerIndex(x, y)];
            // A new QImage starts with undefined pixels, so the transparent column is written too.
            image.setPixel(x, y, x == 0 ? qRgba(0, 0, 0, 0) : qRgb(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
        }
    return image;
}

}  // namespace reclib_test
