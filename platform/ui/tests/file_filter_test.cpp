#include "platform/ui/file_filter.h"

#include <gtest/gtest.h>

namespace {

struct FilterCase {
    const char* filter;
    const char* expected;
};

TEST(FileFilter, ResourceFormBecomesQtNameFilters) {
    const FilterCase cases[] = {
        // Descriptions that carry their own patterns stay as written.
        {"データベースファイル (*.dbm)|*.dbm|全てのファイル (*.*)|*.*||", "データベースファイル (*.dbm);;全てのファイル (*.*)"},
        {"タブ区切りテキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||", "タブ区切りテキスト(*.txt);;全てのファイル(*.*)"},
        // A description without patterns is given the pattern field, ';' as spaces.
        {"画像|*.bmp;*.jpg|", "画像 (*.bmp *.jpg)"},
        // A description naming other patterns than it filters by is corrected: Qt would filter by the description.
        {"テキスト (*.txt)|*.txt;*.csv||", "テキスト (*.txt *.csv)"},
        {"JPEG (*.jpg; *.jpeg)|*.jpg;*.jpeg||", "JPEG (*.jpg *.jpeg)"},  // Qt splits patterns on spaces only
        // The list ends at the first empty description; a trailing description without patterns stays.
        {"A (*.a)|*.a||B (*.b)|*.b", "A (*.a)"},
        {"A (*.a)|*.a|B", "A (*.a);;B"},
        {"", ""},
        {"||", ""},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(ui::nameFiltersOf(c.filter), c.expected) << c.filter;
}

}  // namespace
