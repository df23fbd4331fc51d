// The skin table: both schemes' values, and the pictures taken from a temporary web folder
// (the folder object reads the web folder from the machine store's "WebPath").
#include "navpilot/shell/skin_table.h"

#include "appservices/registry_values.h"
#include "chartview/control/colour_sets.h"
#include "navpilot/shell/loaded_picture.h"
#include "platform/com/gui/ole_picture.h"
#include "testing/data_root.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using navpilot::CLoadedPicture;
using navpilot::CSkinTable;
namespace fs = std::filesystem;

TEST(SkinTable, SchemeValues) {
    CSkinTable t;
    EXPECT_EQ(t.currentScheme, 1);
    struct Case {
        int scheme;
        uint32_t text0, text1;
        uint32_t button9, button14;
        uint32_t fills[4];
        int32_t code;
        const char* names[4];
        const char* frames[2];
    };
    const Case cases[] = {
        {1, 0x000000, 0x000000, 0x303030, 0x737373, {0x29A129, 0xA0A0A0, 0x2C6AA6, 0x8EB2B2}, 6,
         {"npbk11", "npbk12", "npbk13", "npbk14"}, {"npbk121", "npbk00"}},
        {2, 0xFFFFFF, 0xFFFFFF, 0x303030, 0x737373, {0x247500, 0x632A1E, 0x004A74, 0x3A5555}, 7,
         {"npbk21", "npbk22", "npbk23", "npbk24"}, {"npbk221", "npbk00"}},
        // Scheme 0 looks like the day.
        {0, 0x000000, 0x000000, 0x303030, 0x737373, {0x29A129, 0xA0A0A0, 0x2C6AA6, 0x8EB2B2}, 6,
         {"npbk11", "npbk12", "npbk13", "npbk14"}, {"npbk121", "npbk00"}},
    };
    const uint32_t faces[5] = {0x757A00, 0x9E5F5F, 0x005CA3, 0x005CA3, 0xA0A0A0};
    for (const Case& c : cases) {
        t.currentScheme = c.scheme;
        EXPECT_EQ(t.GetColor(0), c.text0) << c.scheme;
        EXPECT_EQ(t.GetColor(1), c.text1) << c.scheme;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(t.GetButtonColor(i), faces[i]) << c.scheme << " " << i;
        for (int i = 5; i < 15; ++i) {
            const uint32_t expected = i == 9 ? c.button9 : i == 14 ? c.button14 : 0xFFFFFF;
            EXPECT_EQ(t.GetButtonColor(i), expected) << c.scheme << " " << i;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.GetBackgroundValue(i), c.fills[i]) << c.scheme << " " << i;
            EXPECT_EQ(t.GetScheme(c.scheme).backgroundNames[i], c.names[i]);
        }
        EXPECT_EQ(t.GetScheme(c.scheme).frameNames[0], c.frames[0]);
        EXPECT_EQ(t.GetScheme(c.scheme).frameNames[1], c.frames[1]);
        EXPECT_EQ(t.GetSchemeCode(), c.code) << c.scheme;
    }
}

// A one-row GIF of colour 0 (Qt reads GIF but does not write it). The pixel codes are 3 bits wide:
// a clear code before every two pixels keeps the table from growing to 4-bit codes.
void writeGif(const fs::path& file, int width) {
    std::string out = "GIF89a";
    auto word = [&](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    word(width);
    word(1);
    out += char(0x80);  // a global colour table of 2 entries
    out += '\0';
    out += '\0';
    out += std::string("\x20\x80\x80\xFF\xFF\xFF", 6);
    out += ',';
    word(0);
    word(0);
    word(width);
    word(1);
    out += '\0';
    out += char(2);  // minimum code size
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto code = [&](uint32_t c) {
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int x = 0; x < width; ++x) {
        if (x % 2 == 0) code(4);  // clear
        code(0);
    }
    code(5);  // end
    if (count > 0) data += char(bits & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        out += char(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    std::ofstream(file, std::ios::binary) << out;
}

// A web folder of its own for each test, named to the folder object through the machine store.
class SkinPictures : public ::testing::Test {
protected:
    void SetUp() override {
        web_ = fs::temp_directory_path() /
               ("skin-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(web_);
        fs::create_directories(web_ / "NavPilot");
        appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(), "WebPath",
                                         web_.string());
    }
    void TearDown() override {
        appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(), "WebPath",
                                         "");
        fs::remove_all(web_);
    }
    // A picture of one colour and the given width, so that each file is told apart by its size.
    void write(const std::string& name, const char* format, int width) {
        if (std::string(format) == "GIF") {
            writeGif(web_ / "NavPilot" / name, width);
            return;
        }
        QImage img(width, 8, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(QString::fromStdString((web_ / "NavPilot" / name).string()), format));
    }
    static int widthOf(const CLoadedPicture* p) {
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.setDotsPerMeterX(3780);
        probe.setDotsPerMeterY(3780);
        return p ? p->GetSize(probe).width() : -1;
    }
    void remove(const std::string& name) { fs::remove(web_ / "NavPilot" / name); }
    fs::path web_;
};

TEST_F(SkinPictures, NightLoadsItsOwnBackground) {
    write("npbk11.bmp", "BMP", 11);
    write("npbk21.bmp", "BMP", 21);
    CSkinTable t;
    t.currentScheme = 2;
    EXPECT_EQ(widthOf(t.GetBackgroundBitmap(0)), 21);
    t.currentScheme = 1;
    EXPECT_EQ(widthOf(t.GetBackgroundBitmap(0)), 11);
}

TEST_F(SkinPictures, TheExtensionsAreTriedBmpGifJpg) {
    write("npbk11.gif", "GIF", 30);
    write("npbk11.jpg", "JPG", 40);
    write("npbk12.jpg", "JPG", 41);
    write("npbk13.bmp", "BMP", 50);
    write("npbk13.gif", "GIF", 51);
    CSkinTable t;
    EXPECT_EQ(widthOf(t.GetBackgroundBitmap(0)), 30);
    EXPECT_EQ(widthOf(t.GetBackgroundBitmap(1)), 41);
    EXPECT_EQ(widthOf(t.GetBackgroundBitmap(2)), 50);
    EXPECT_EQ(t.GetBackgroundBitmap(3), nullptr);
    // A first file that is no picture ends the search: the next extension is not tried.
    std::ofstream((web_ / "NavPilot" / "npbk14.bmp").string()) << "not a picture";
    write("npbk14.gif", "GIF", 60);
    EXPECT_EQ(t.GetBackgroundBitmap(3), nullptr);
    EXPECT_EQ(CSkinTable::LoadSkinPicture((web_ / "NavPilot" / "npbk14").string()), nullptr);
}

TEST_F(SkinPictures, PicturesAreLoadedOncePerSchemeAndKept) {
    write("npbk00.bmp", "BMP", 7);
    write("npbk11.bmp", "BMP", 11);
    write("npbk21.bmp", "BMP", 21);
    CSkinTable t;
    CLoadedPicture* dayFrame = t.GetFrameBitmap(1);
    CLoadedPicture* dayBack = t.GetBackgroundBitmap(0);
    ASSERT_NE(dayFrame, nullptr);
    EXPECT_EQ(widthOf(dayFrame), 7);
    t.currentScheme = 2;
    CLoadedPicture* nightFrame = t.GetFrameBitmap(1);
    CLoadedPicture* nightBack = t.GetBackgroundBitmap(0);
    ASSERT_NE(nightFrame, nullptr);
    EXPECT_NE(nightFrame, dayFrame);  // each scheme holds its own
    // With the files gone, every picture still comes from the caches: day, night, day.
    remove("npbk00.bmp");
    remove("npbk11.bmp");
    remove("npbk21.bmp");
    t.currentScheme = 1;
    EXPECT_EQ(t.GetFrameBitmap(1), dayFrame);
    EXPECT_EQ(t.GetBackgroundBitmap(0), dayBack);
    t.currentScheme = 2;
    EXPECT_EQ(t.GetFrameBitmap(1), nightFrame);
    EXPECT_EQ(t.GetBackgroundBitmap(0), nightBack);
    t.currentScheme = 1;
    EXPECT_EQ(t.GetFrameBitmap(1), dayFrame);
}

TEST_F(SkinPictures, APictureAddedAfterAFailureIsFoundByTheNextRequest) {
    CSkinTable t;
    EXPECT_EQ(t.GetFrameBitmap(0), nullptr);
    write("npbk121.gif", "GIF", 12);
    EXPECT_EQ(widthOf(t.GetFrameBitmap(0)), 12);
}

TEST_F(SkinPictures, WithoutTheFolderObjectThereIsNoPicture) {
    write("npbk11.bmp", "BMP", 11);
    const std::string key = "qRC.Torvek.TorvekFolderObject.5\\CLSID";
    const std::string saved = appservices::ReadRegistryString(registry::HKEY_CLASSES_ROOT, key, "");
    appservices::WriteRegistryString(registry::HKEY_CLASSES_ROOT, key, "", "{00000000-0000-0000-0000-00000000F00D}");
    CSkinTable t;
    EXPECT_EQ(t.GetBackgroundBitmap(0), nullptr);
    appservices::WriteRegistryString(registry::HKEY_CLASSES_ROOT, key, "", saved);
    EXPECT_EQ(widthOf(t.GetBackgroundBitmap(0)), 11);
}

// ---- readability: every text of every scheme on what lies under it -------------------------------

// Relative luminance of a COLORREF (0x00BBGGRR), as the contrast ratio of the web's accessibility
// guidelines measures it.
double luminance(uint32_t c) {
    auto channel = [](uint32_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel((c >> 16) & 0xFF);
}

double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a background picture's gradient runs through, from the picture the sample home
// installs (as COLORREF).
std::vector<uint32_t> gradientOf(const std::string& name) {
    std::ifstream in(torvek_testing::sourcePath("platform/art/pictures/navpilot/" + name + ".svg"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string svg = text.str();
    std::vector<uint32_t> colours;
    const std::regex stop("stop-color=\"#([0-9a-fA-F]{6})\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), stop); it != std::sregex_iterator(); ++it) {
        const uint32_t rgb = static_cast<uint32_t>(std::stoul((*it)[1].str(), nullptr, 16));
        colours.push_back(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
    }
    return colours;
}

// Text needs 4.5:1 against what lies under it; a disabled button's text 3:1, on a face that sets it
// apart from an enabled button's.
constexpr double kTextContrast = 4.5;
constexpr double kDisabledTextContrast = 3.0;

TEST(SkinTable, EverySchemeKeepsEveryTextReadable) {
    CSkinTable t;
    const char* states[] = {"normal", "pressed", "focused", "hot", "disabled"};
    for (int scheme : {0, CSkinTable::kDayScheme, CSkinTable::kNightScheme}) {
        t.currentScheme = scheme;
        const navpilot::SkinScheme& s = t.GetScheme(scheme);
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<uint32_t> under = gradientOf(s.backgroundNames[kind]);
            ASSERT_EQ(under.size(), 3u) << s.backgroundNames[kind];
            under.push_back(t.GetBackgroundValue(kind));
            for (int text = 0; text < 2; ++text)
                for (uint32_t colour : under)
                    EXPECT_GE(contrast(t.GetColor(text), colour), kTextContrast)
                        << "scheme " << scheme << ", text colour " << text << " on " << s.backgroundNames[kind]
                        << " colour " << std::hex << colour;
        }
        for (int state = 0; state < 5; ++state) {
            const double ratio = contrast(t.GetButtonColor(5 + state), t.GetButtonColor(state));
            EXPECT_GE(ratio, state == 4 ? kDisabledTextContrast : kTextContrast)
                << "scheme " << scheme << ", button " << states[state];
        }
        // Disabled reads as disabled: neither its face nor its text is an enabled button's.
        for (int state = 0; state < 4; ++state) {
            EXPECT_NE(t.GetButtonColor(4), t.GetButtonColor(state)) << "scheme " << scheme;
            EXPECT_NE(t.GetButtonColor(9), t.GetButtonColor(5 + state)) << "scheme " << scheme;
        }
        // The windows' own colours: the bars' text on their face, the lists' text inside them.
        if (s.ownWindowColors) {
            EXPECT_GE(contrast(s.windowColors[1], s.windowColors[0]), kTextContrast) << "scheme " << scheme;
            EXPECT_GE(contrast(s.windowColors[3], s.windowColors[2]), kTextContrast) << "scheme " << scheme;
        }
    }
}

// The map under the pages takes the scheme's colour set (by its code): the map's texts, road names
// among them, read on their halo and on the paper, on every set. At night the halo is dark and the
// texts light: a white halo on the dark map smeared the grey names it should have lifted.
TEST(SkinTable, EverySchemesMapKeepsItsTextsReadable) {
    const auto colourRef = [](QRgb c) {
        return uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16;
    };
    CSkinTable t;
    std::vector<int> codes;
    for (int scheme : {0, CSkinTable::kDayScheme, CSkinTable::kNightScheme})
        codes.push_back(t.GetScheme(scheme).schemeCode);
    for (int code = 0; code < chartview::kBuiltInColourSets; ++code) codes.push_back(code);
    constexpr int kWhiteText = 181;  // white text, for notes on dark ground (drawn so on every set)
    for (int code : codes) {
        const QList<QRgb> set = chartview::builtInColourSet(code);
        ASSERT_EQ(set.size(), 256) << code;
        const uint32_t halo = colourRef(chartview::textHaloColour(set)), paper = colourRef(set.back());
        for (int entry : chartview::kTextColourEntries) {
            if (entry == kWhiteText) continue;
            const uint32_t text = colourRef(set[entry]);
            EXPECT_GE(contrast(text, halo), kTextContrast)
                << "set " << code << ", text entry " << entry << " on its halo";
            EXPECT_GE(contrast(text, paper), kTextContrast)
                << "set " << code << ", text entry " << entry << " on the paper";
        }
    }
    // The night map: dark paper and halo, light names.
    const QList<QRgb> night = chartview::builtInColourSet(t.GetScheme(CSkinTable::kNightScheme).schemeCode);
    EXPECT_LT(luminance(colourRef(chartview::textHaloColour(night))), 0.05);
    for (int entry : chartview::kTextColourEntries) {
        if (entry == kWhiteText) continue;
        EXPECT_GT(luminance(colourRef(night[entry])), 0.25) << "night text entry " << entry;
    }
}

}  // namespace
