// Version facts of program files through ApplicationInfoObject, and the About box: its version
// line, its texts from a bag, its answers, and AboutDialogObject finding a module by its id.
#include "appservices/about_dialog.h"
#include "appservices/about_dialog_object.h"
#include "appservices/application_info_object.h"
#include "appservices/registry_values.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/module_ids.h"
#include "platform/com/property_bag.h"
#include "platform/registry/registry.h"
#include "platform/ui/runners.h"
#include "qt_app.h"
#include "testing/data_root.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace appservices;

namespace {

// A property bag held in a map. A name that was not set answers E_INVALIDARG, so a test can leave
// an entry out and see how the dialog treats a missing value as opposed to an empty one.
class FakeBag : public com::Object<FakeBag, com::IPropertyBag> {
public:
    std::map<std::string, com::Variant> values;
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog*) override {
        auto it = values.find(name);
        if (it == values.end()) return com::E_INVALIDARG;
        // VariantCopy gives the caller its own copy, so clearing the result does not disturb the
        // bag's entry.
        return com::VariantCopy(value, &it->second);
    }
    com::HRESULT Write(const char* name, com::VARIANT* value) override {
        values[name] = *value;
        return com::S_OK;
    }
};

// Reads one entry through IPropertyBag. The result of Read is not checked: a missing entry, or an
// object that is no property bag, leaves the variant at VT_EMPTY, and callers look at `vt` to tell
// this from an empty text.
com::Variant entry(com::IUnknown* bagObject, const char* name) {
    com::Ptr<com::IPropertyBag> bag;
    bagObject->QueryInterface(com::IPropertyBag::iid, bag.putVoid());
    com::Variant v;
    if (bag) bag->Read(name, &v, nullptr);
    return v;
}

// The marker for other types keeps a missing or numeric entry from comparing equal to an empty
// text.
std::string text(const com::Variant& v) { return v.vt == com::VT_BSTR ? std::string(com::bstrView(v.bstrVal)) : "<not text>"; }

// Checks the result code with EXPECT, which does not stop the test, so callers assert on the
// returned bag before they use it.
com::Ptr<com::IUnknown> appInfo(const std::string& path, com::HRESULT expected = com::S_OK) {
    auto info = com::make<ApplicationInfoObject>();
    com::Bstr file(path);
    com::Ptr<com::IUnknown> bag;
    EXPECT_EQ(info->GetAppInfo(file.get(), bag.put()), expected) << path;
    return bag;
}

TEST(AboutDialog, VersionLine) {
    // A pack number of zero or below is left out. Service packs show their number, while option
    // pack 1 prints as plain "Option Pack" and only a higher one carries its number, as 3 does
    // here.
    struct Case {
        int32_t servicePack, optionPack;
        const char* line;
    } cases[] = {
        {0, 0, "Version 5.0 (Build 32)"},
        {2, 1, "Version 5.0 (Build 32 : Service Pack 2 : Option Pack)"},
        {0, 3, "Version 5.0 (Build 32 : Option Pack 3)"},
        {1, 0, "Version 5.0 (Build 32 : Service Pack 1)"},
        {-1, -1, "Version 5.0 (Build 32)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatVersionLine("5.0", "32", c.servicePack, c.optionPack), c.line);
    // Empty texts leave the frame of the line standing, hence the two spaces after "Version".
    EXPECT_EQ(FormatVersionLine("", "", -1, -1), "Version  (Build )");
}

TEST(ApplicationInfo, TheBagOfAProgramWithKnownFacts) {
    appservices_testing::application();
    auto bag = appInfo(FACTS_PROGRAM);
    ASSERT_TRUE(bag);
    EXPECT_EQ(text(entry(bag.get(), "AppName")), "試験用地図ソフト");
    const com::Variant description = entry(bag.get(), "Description");
    EXPECT_EQ(description.vt, com::VT_BSTR);  // an empty text, not a missing entry
    EXPECT_EQ(text(description), "");
    EXPECT_EQ(text(entry(bag.get(), "Copyright")), "Copyright (C) 2026 Quarrow Corporation");
    EXPECT_EQ(text(entry(bag.get(), "Version")), "5.0");
    EXPECT_EQ(text(entry(bag.get(), "Build")), "32");
    const com::Variant icon = entry(bag.get(), "Icon");
    // The icon may be absent, and then nothing more is checked. When there is one, it has to be a
    // picture object that yields a real image.
    if (icon.vt != com::VT_EMPTY) {
        ASSERT_EQ(icon.vt, com::VT_DISPATCH);
        EXPECT_FALSE(com::pictureImage(icon.pdispVal).isNull());
    }
}

// Both files exist, so GetAppInfo succeeds and the bag holds all five text entries, each present
// but empty. Neither a file without usable facts nor one cut off inside them is an error.
TEST(ApplicationInfo, FilesWithoutSoundFactsGiveEmptyTexts) {
    std::ifstream in(FACTS_PROGRAM, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is given because the marker ends in a NUL, which a string built from the bare
    // literal would lose.
    const auto at = bytes.find(std::string("TVKVERS\0", 8));
    // Must stop the test here: with npos, `at + 40` would wrap round to 39 and cut the file at a
    // meaningless place.
    ASSERT_NE(at, std::string::npos);
    const fs::path truncated = torvek_testing::dataRoot() / "truncated";
    // Keeps the 8 bytes of the marker and the 32 after it, so the marker is still found but what
    // follows is cut short. The temporary stream closes at the end of the statement, so the bytes
    // are on disk before the file is read.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, at + 40);

    for (const std::string& path : {std::string(FAKE_PROGRAM), truncated.string()}) {
        auto bag = appInfo(path);
        ASSERT_TRUE(bag) << path;
        for (const char* name : {"AppName", "Description", "Copyright", "Version", "Build"}) {
            const com::Variant v = entry(bag.get(), name);
            EXPECT_EQ(v.vt, com::VT_BSTR) << path << " " << name;
            EXPECT_EQ(text(v), "") << path << " " << name;
        }
    }
}

TEST(ApplicationInfo, MissingFilesAndNullResults) {
    auto info = com::make<ApplicationInfoObject>();
    com::Bstr missing((torvek_testing::dataRoot() / "missing").string());
    // A non-null value that is never dereferenced, used to show that a failing call leaves the out
    // pointer untouched. A com::Ptr would not do here, as it would try to release it.
    com::IUnknown* sentinel = reinterpret_cast<com::IUnknown*>(0x1);
    com::IUnknown* out = sentinel;
    EXPECT_EQ(info->GetAppInfo(missing.get(), &out), com::E_FAIL);
    EXPECT_EQ(out, sentinel);
    // The file is missing as well, so this also shows that a null result pointer takes precedence
    // over the missing file.
    EXPECT_EQ(info->GetAppInfo(missing.get(), nullptr), com::E_POINTER);

    com::VARIANT_BOOL exists = com::VARIANT_FALSE;
    com::Bstr folder(torvek_testing::dataRoot().string()), empty("");
    // A folder counts as existing. An empty path is a successful call with the answer false, and
    // since `exists` is still true from the call before, the false must really have been written.
    EXPECT_EQ(info->IsExist(folder.get(), &exists), com::S_OK);
    EXPECT_EQ(exists, com::VARIANT_TRUE);
    EXPECT_EQ(info->IsExist(empty.get(), &exists), com::S_OK);
    EXPECT_EQ(exists, com::VARIANT_FALSE);
    EXPECT_EQ(info->IsExist(empty.get(), nullptr), com::E_POINTER);
}

TEST(ApplicationInfo, ProgramFilesLieWhereTheLauncherStartsThem) {
    // The root is stored with its trailing slash and the program name follows it directly:
    // "/opt/torvek/" and "Glance" give "/opt/torvek/Glance".
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetInstallRootKeyPath(), "SystemPath", "/opt/torvek/");
    auto info = com::make<ApplicationInfoObject>();
    com::Bstr glance("Glance"), path;
    ASSERT_EQ(info->get_FileName(glance.get(), path.put()), com::S_OK);
    EXPECT_EQ(path.str(), "/opt/torvek/Glance");
    EXPECT_EQ(info->get_FileName(glance.get(), nullptr), com::E_POINTER);
}

// The hook is global and the tests install lambdas that capture their locals by reference. It is
// cleared after each test so that no later dialog calls into a finished test's stack frame.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { appservices_testing::application(); }
    void TearDown() override { ui::setDialogHook({}); }
};

// Runs every kind of entry through the dialog at once: texts, a number, a picture, and two entries
// of the wrong type, which have to be ignored rather than converted.
TEST_F(AboutBoxTest, TextsFromTheBag) {
    auto bag = com::make<FakeBag>();
    bag->values["AppName"] = com::Variant("NavPilot");
    bag->values["Version"] = com::Variant("5.0");
    bag->values["Build"] = com::Variant("32");
    bag->values["Copyright"] = com::Variant("Copyright (C) Quarrow Corporation");
    bag->values["RegisteredOwner"] = com::Variant("山田太郎");
    bag->values["RegisteredOrganization"] = com::Variant(int32_t{5});  // wrong type: absent
    bag->values["Service Pack"] = com::Variant(int32_t{2});
    bag->values["Option Pack"] = com::Variant("3");  // wrong type: not present
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    auto picture = com::createPicture(image);
    bag->values["Icon"] = com::Variant(static_cast<com::IDispatch*>(picture.get()));

    AboutDialog dialog;
    // The bag is attached before InitDialog so that the entries are there when the labels are
    // filled.
    dialog.AttachBag(static_cast<com::IPropertyBag*>(bag.get()));
    dialog.InitDialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "NavPilotのバージョン情報");
    EXPECT_EQ(dialog.nameLine()->text().toStdString(), "NavPilot");
    // Service pack 2 appears because its entry is an integer. The option pack's text "3" is not
    // parsed, so that part is missing from the line.
    EXPECT_EQ(dialog.versionLine()->text().toStdString(), "Version 5.0 (Build 32 : Service Pack 2)");
    EXPECT_EQ(dialog.copyrightLine()->text().toStdString(), "Copyright (C) Quarrow Corporation");
    EXPECT_EQ(dialog.ownerLine()->text().toStdString(), "山田太郎");
    EXPECT_EQ(dialog.organisationLine()->text().toStdString(), "");
    // The picture keeps its own size of 16 by 16 and is not scaled to the label.
    EXPECT_EQ(dialog.iconLabel()->pixmap().size(), QSize(16, 16));
}

// The box is every program's, LinkOpen's too, which reads and writes no picture: its note on the
// toolkit says nothing that would not hold for each of them.
TEST_F(AboutBoxTest, TheToolkitNoteHoldsForEveryProgram) {
    // Neither AttachBag nor InitDialog is called: the note is part of the dialog as constructed
    // and does not depend on any program's facts.
    AboutDialog dialog;
    const QLabel* note = dialog.findChild<QLabel*>(QStringLiteral("notice"));
    ASSERT_TRUE(note);
    const std::string text = note->text().toStdString();
    EXPECT_NE(text.find("Qt"), std::string::npos) << text;
    EXPECT_EQ(text.find("画像"), std::string::npos) << "a note on pictures: " << text;
}

TEST_F(AboutBoxTest, WithoutABagTheTemplateStaysAndAnEmptyNameGivesTheBareTitle) {
    AboutDialog plain;
    // Without a bag InitDialog leaves the label texts of the template alone, so even the
    // unformatted %s placeholders remain.
    plain.AttachBag(nullptr);
    plain.InitDialog();
    EXPECT_EQ(plain.versionLine()->text().toStdString(), "Version %s (Build %s)");
    EXPECT_EQ(plain.ownerLine()->text().toStdString(), "登録者名");
    EXPECT_EQ(plain.organisationLine()->text().toStdString(), "組織名称");

    // An empty bag is not the same as no bag: the labels are now filled from it, so the owner
    // becomes empty and the title shrinks to its fixed ending.
    auto bag = com::make<FakeBag>();
    AboutDialog dialog;
    dialog.AttachBag(static_cast<com::IPropertyBag*>(bag.get()));
    dialog.InitDialog();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "のバージョン情報");
    EXPECT_EQ(dialog.ownerLine()->text().toStdString(), "");
}

TEST_F(AboutBoxTest, OkAndEscape) {
    AboutDialog ok;
    // show() returns at once, unlike exec(), so the test can send the click or the key itself and
    // read the result straight after.
    ok.show();
    ok.findChild<QPushButton*>("ok")->click();
    EXPECT_EQ(ok.result(), QDialog::Accepted);

    AboutDialog escape;
    escape.show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&escape, &key);
    EXPECT_EQ(escape.result(), QDialog::Rejected);
    EXPECT_FALSE(escape.isVisible());
}

TEST_F(AboutBoxTest, ShowFindsTheModuleByItsId) {
    // Clears values that an earlier test may have left under the product key. This has to come
    // before the writes below.
    registry::deleteTree(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath());
    WriteRegistryDword(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath(), "Service Pack", 2);
    WriteRegistryDword(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath(), "Option Pack", 1);
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetRegisterInfoKeyPath(), "RegisteredOwner", "山田太郎");
    WriteRegistryString(registry::HKEY_LOCAL_MACHINE, GetRegisterInfoKeyPath(), "RegisteredOrganization", "地図研究会");

    std::string title, version, owner, organisation;
    int key = Qt::Key_Escape;
    // Stands in for the modal run of the dialog: what it returns becomes the dialog's result, so
    // Show does not wait for a user. The texts are copied into strings here so that they can be
    // compared after Show has returned.
    ui::setDialogHook([&](QDialog& dialog) {
        // A cast to a reference throws if Show puts up some other dialog, so the test fails
        // instead of reading the wrong object.
        auto& d = dynamic_cast<AboutDialog&>(dialog);
        title = d.windowTitle().toStdString();
        version = d.versionLine()->text().toStdString();
        owner = d.ownerLine()->text().toStdString();
        organisation = d.organisationLine()->text().toStdString();
        d.show();
        // `key` is captured by reference, so the second Show below takes the other branch without
        // a new hook.
        if (key == Qt::Key_Escape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
        } else {
            d.findChild<QPushButton*>("ok")->click();
        }
        return d.result();
    });

    auto about = com::make<AboutDialogObject>();
    const uint32_t id = com::enterModule(FACTS_PROGRAM);
    ASSERT_NE(id, 0u);
    // Starts as the opposite of the expected answer, so an answer that is never written is
    // noticed.
    com::VARIANT_BOOL answer = com::VARIANT_TRUE;
    ASSERT_EQ(about->Show(0, id, &answer), com::S_OK);
    EXPECT_EQ(answer, com::VARIANT_FALSE);
    EXPECT_EQ(title, "試験用地図ソフトのバージョン情報");
    EXPECT_EQ(version, "Version 5.0 (Build 32 : Service Pack 2 : Option Pack)");
    EXPECT_EQ(owner, "山田太郎");
    EXPECT_EQ(organisation, "地図研究会");

    // This key is not sent to the dialog. Anything other than Escape makes the hook click the ok
    // button.
    key = Qt::Key_Enter;
    ASSERT_EQ(about->Show(0, id, &answer), com::S_OK);
    EXPECT_EQ(answer, com::VARIANT_TRUE);
}

// Every call here must fail before a dialog appears. The hook only notes that it was reached, and
// the last check covers all four calls together.
TEST_F(AboutBoxTest, ModuleIdsThatFindNothing) {
    bool shown = false;
    ui::setDialogHook([&](QDialog&) {
        shown = true;
        return int(QDialog::Accepted);
    });
    auto about = com::make<AboutDialogObject>();
    com::VARIANT_BOOL answer = com::VARIANT_TRUE;
    // Id 0 is never given to a module and is refused as an argument, while a plausible id that was
    // not handed out is a failed lookup.
    EXPECT_EQ(about->Show(0, 0, &answer), com::E_INVALIDARG);
    EXPECT_EQ(about->Show(0, 0x7FFFFFF0, &answer), com::E_FAIL);
    EXPECT_EQ(about->Show(0, com::enterModule(FACTS_PROGRAM), nullptr), com::E_POINTER);
    // A module whose file is gone.
    const fs::path gone = torvek_testing::dataRoot() / "gone.so";
    std::ofstream(gone) << "x";
    // The file is still there when its path is entered and is removed afterwards, so the id is
    // known but the facts behind it can no longer be read.
    const uint32_t goneId = com::enterModule(gone.string());
    fs::remove(gone);
    EXPECT_EQ(about->Show(0, goneId, &answer), com::E_FAIL);
    EXPECT_FALSE(shown);
}

TEST(ModuleIds, LoadedServersAreEnteredByTheRuntime) {
    // Creating the object loads its server, and holding the pointer keeps the object alive for the
    // rest of the test.
    auto folders = com::createInstance<com::IUnknown>("qRC.Torvek.TorvekFolderObject.5");
    ASSERT_TRUE(folders);
    registry::Key server;
    ASSERT_EQ(registry::openKey(registry::HKEY_CLASSES_ROOT,
                                "CLSID\\" + CLSID_TorvekFolderObject.toString() + "\\InprocServer32", registry::KEY_READ,
                                server),
              registry::ERROR_SUCCESS);
    std::string path;
    // The key's default value, read under the empty name, is the path of the server's library,
    // which is also the path the runtime enters.
    server.getString("", path);
    // Entered when it was loaded: before any path entered from now on.
    const uint32_t loaded = com::enterModule(path);
    const uint32_t fresh = com::enterModule((torvek_testing::dataRoot() / "later.so").string());
    // Ids grow in the order of entry, so the smaller one was entered first.
    EXPECT_LT(loaded, fresh);
    EXPECT_EQ(com::modulePathOfId(loaded), path);
    // Entering a known path again returns its existing id instead of a new one. Id 0 stands for no
    // module: it has no path, and an empty path gets it as its answer.
    EXPECT_EQ(com::enterModule(path), loaded);
    EXPECT_FALSE(com::modulePathOfId(0));
    EXPECT_EQ(com::enterModule(""), 0u);
    EXPECT_NE(com::enterProgram(), 0u);
}

}  // namespace
