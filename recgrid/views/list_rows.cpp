/*
 * Keeps five vectors in step as one table and sorts them together. Appending, erasing and
 * truncating touch all five, so an index names the same row in each of them. A sort compares
 * without moving rows: it builds a list of row indexes, orders that, and then rearranges the
 * vectors by it. Names are held as UTF-8 and become code page bytes just for the comparison.
 */
#include "recgrid/views/list_rows.h"

#include "platform/text/cp932.h"

#include <algorithm>
#include <numeric>

namespace recgrid {

void ListRows::clear() {
    kind.clear();
    id.clear();
    image.clear();
    name.clear();
    lock.clear();
}

void ListRows::reserve(size_t n) {
    kind.reserve(n);
    id.reserve(n);
    image.reserve(n);
    name.reserve(n);
    lock.reserve(n);
}

void ListRows::append(uint8_t k, int32_t i, int32_t img, std::string n, bool locked) {
    kind.push_back(k);
    id.push_back(i);
    image.push_back(img);
    name.push_back(std::move(n));
    lock.push_back(locked ? 1 : 0);
}

void ListRows::erase(int row) {
    const auto r = static_cast<size_t>(row);
    kind.erase(kind.begin() + r);
    id.erase(id.begin() + r);
    image.erase(image.begin() + r);
    name.erase(name.begin() + r);
    lock.erase(lock.begin() + r);
}

void ListRows::truncate(int n) {
    const auto keep = static_cast<size_t>(std::max(n, 0));
    // A count at or above the present size returns early, since resize would otherwise add blank
    // rows; a negative count has already become 0 and empties the list.
    if (keep >= id.size()) return;
    kind.resize(keep);
    id.resize(keep);
    image.resize(keep);
    name.resize(keep);
    lock.resize(keep);
}

namespace {

// The next character's code at `at`, moving past it.
uint32_t nextChar(const std::string& s, size_t& at) {
    const auto b = static_cast<uint8_t>(s[at++]);
    // A lead byte that ends the text has no trail byte to take, so it counts as a character by
    // itself and the read stays in bounds. The bytes 0x83 0x41 give 0x8341.
    if (text::isCp932LeadByte(b) && at < s.size()) return (uint32_t{b} << 8) | static_cast<uint8_t>(s[at++]);
    return b;
}

template <class T>
void permute(std::vector<T>& v, const std::vector<size_t>& order) {
    std::vector<T> out;
    out.reserve(v.size());
    // The order holds each index once, so no element is moved from twice.
    for (size_t i : order) out.push_back(std::move(v[i]));
    v = std::move(out);
}

}  // namespace

int compareCp932(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t x = nextChar(a, i), y = nextChar(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void sortRows(ListRows& rows, int column, bool ascending) {
    const size_t n = rows.id.size();
    // Placing each row after the last smaller one is a stable sort of the reversed rows.
    std::vector<size_t> order(n);
    // Three rows start as 2, 1, 0; with equal keys the stable sort leaves them so, fully reversed.
    std::iota(order.rbegin(), order.rend(), size_t{0});
    if (column == 1) {
        std::vector<std::string> keys;
        keys.reserve(n);
        for (const std::string& name : rows.name) keys.push_back(text::utf8ToCp932(name, u'?'));
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            const int c = compareCp932(keys[x], keys[y]);
            return ascending ? c < 0 : c > 0;
        });
    } else if (column == 2) {
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            return ascending ? rows.lock[x] < rows.lock[y] : rows.lock[x] > rows.lock[y];
        });
    } else {
        // Another column number returns before permute, so the rows are not even reversed.
        return;
    }
    permute(rows.kind, order);
    permute(rows.id, order);
    permute(rows.image, order);
    permute(rows.name, order);
    permute(rows.lock, order);
}

}  // namespace recgrid
