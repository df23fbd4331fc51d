/*
 * Checks how a start page address becomes the one to open: special links map to files of the web
 * folder, and other text passes unchanged. A special link needs the registered folder object; when
 * that cannot be made, the user gets one message and the caller's target stays as it was.
 */
#include "programkit/start_page.h"

#include "appservices/folders.h"
#include "appservices/registry_values.h"
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StartPage, SpecialLinksResolveToPagesOfTheWebFolder) {
    const std::string web = appservices::GetWebFolder(false);
    ASSERT_FALSE(web.empty());
    const std::pair<const char*, std::string> cases[] = {
        {"tk://torvek/start/", web + "/start.html"},
        {"tk://torvek/notfound/", web + "/notfound.html"},
        {"tk://torvek/error/?from=x", web + "/error.html"},
        {"https://www.example.jp/", "https://www.example.jp/"},
        {"tk://torvek/map/pos?longitude=E1.0.0.0", "tk://torvek/map/pos?longitude=E1.0.0.0"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        // No case expects this value, so even the empty address proves that the target was
        // written.
        std::string target = "unset";
        ASSERT_TRUE(torvek::ResolveStartPageUrl(text, target)) << text;
        EXPECT_EQ(target, expected) << text;
    }
}

TEST(StartPage, WithoutTheFolderObjectTheUserIsToldAndNothingResolves) {
    // The ProgID now names a class nobody registered.
    appservices::WriteRegistryString(registry::HKEY_CLASSES_ROOT, "qRC.Torvek.TorvekFolderObject.5\\CLSID", "",
                                     "{00000000-0000-0000-0000-00000000F00D}");
    std::vector<std::string> told;
    // The hook answers in place of the box and holds told by reference, so it is cleared before
    // told goes out of scope.
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        told.push_back(r.text);
        return ui::IDOK;
    });
    std::string target = "unset";
    EXPECT_FALSE(torvek::ResolveStartPageUrl("tk://torvek/start/", target));
    ui::setMessageBoxHook({});
    EXPECT_EQ(target, "unset");
    EXPECT_EQ(told, (std::vector<std::string>{"TorvekFolderObjectの作成に失敗した"}));
}

}  // namespace
