#pragma once
// The rows of the spot and object list: five parallel lists in display order (record kind, row
// id, image, name, lock mark). The list view holds no items of its own and reads these.
#include <cstdint>
#include <string>
#include <vector>

namespace recgrid {

struct ListRows {
    std::vector<uint8_t> kind;   // 1 spot, 2 figure
    std::vector<int32_t> id;     // spot_id or object_id
    std::vector<int32_t> image;  // position in the list's images
    std::vector<std::string> name;
    std::vector<uint8_t> lock;   // 0 or 1

    int size() const { return static_cast<int>(id.size()); }
    void clear();
    void append(uint8_t k, int32_t i, int32_t img, std::string n, bool locked);
    void reserve(size_t n);
    void erase(int row);
    // Keeps the first n rows.
    void truncate(int n);
};

// Compares two texts as the Japanese code page's characters: a double-byte character counts as
// its lead and trail byte together, so half-width katakana come before every double-byte
// character. Both texts are code page bytes.
int compareCp932(const std::string& a, const std::string& b);

// Sorts the rows by one column (1 name, 2 lock mark), ascending or descending. Each row goes in
// after the last row already placed with a smaller (ascending) or greater (descending) key, so
// rows with equal keys come out in the reverse of their former order.
void sortRows(ListRows& rows, int column, bool ascending);

}  // namespace recgrid
