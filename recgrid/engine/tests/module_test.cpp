// The RecGrid module as the build registered it: its classes, self-registration in both
// directions, and the engine control made by ProgID answering "not safe" to scripting hosts.
#include "recgrid/engine/recgrid_ids.h"

#include "platform/com/class_registry.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/registration.h"
#include "platform/ui/runners.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using namespace recgrid;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

// Builds a class's key path relative to the classes root; callers append a subkey such as
// "\\InprocServer32" to it.
std::string key(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

struct RegisteredClass {
    const char* progId;
    com::CLSID clsid;
    const char* typeName;
    // Compared as the decimal text the registry holds; the hex forms stand beside the rows in the
    // table. The text also picks the checks, since an empty one ends them early for a property
    // page.
    const char* miscStatus;  // empty for a property page
    // Only the end of the toolbox value is compared, because the text before it depends on where
    // the module was built.
    const char* toolbox;
};

// Every registration check loops over this table, so a class added to the module is covered once
// it has a row here.
const RegisteredClass kClasses[] = {
    {kDBMEngineProgId, CLSID_DBMEngine, "qRC DBMEngine", "132497", ", 1"},  // 0x20591
    {kDBMTreeProgId, CLSID_DBMTree, "qRC DBMTree", "131473", ", 2"},        // 0x20191
    {kDBMListProgId, CLSID_DBMList, "qRC DBMList", "131473", ", 3"},
    {kDBMEnginePageProgId, CLSID_DBMEnginePropPage, "qRC DBMEngine Property Page", "", ""},
    {kDBMTreePageProgId, CLSID_DBMTreePropPage, "qRC DBMTree Property Page", "", ""},
    {kDBMListPageProgId, CLSID_DBMListPropPage, "qRC DBMList Property Page", "", ""},
};

// Reads the registration as it stands and changes nothing, so it relies on the module being
// registered before the test starts.
TEST(RecGridModule, RegistersTheThreeControlsAndTheirPages) {
    EXPECT_EQ(classesRootValue("TypeLib\\" + LIBID_RecGrid.toString() + "\\1.0"), "RecLib");
    for (const RegisteredClass& c : kClasses) {
        SCOPED_TRACE(c.progId);
        com::CLSID clsid;
        // Asserted rather than expected: without a class found for the ProgID the comparison after
        // it would mean nothing.
        ASSERT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK);
        EXPECT_EQ(clsid, c.clsid);
        EXPECT_EQ(classesRootValue(key(c.clsid)), c.typeName);
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\InprocServer32", "ThreadingModel"), "Apartment");
        // Property pages stop here; the type library, version, status and toolbox entries are
        // checked for controls only.
        if (!*c.miscStatus) continue;
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\TypeLib"), LIBID_RecGrid.toString());
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\Version"), "1.0");
        EXPECT_EQ(classesRootValue(key(c.clsid) + "\\MiscStatus\\1"), c.miscStatus);
        EXPECT_FALSE(classesRootKeyExists(key(c.clsid) + "\\Insertable"));
        const auto toolbox = classesRootValue(key(c.clsid) + "\\ToolboxBitmap32");
        // The value is optional, so it has to be present before the suffix check dereferences it.
        ASSERT_TRUE(toolbox);
        EXPECT_TRUE(toolbox->ends_with(c.toolbox)) << *toolbox;
    }
}

TEST(RecGridModule, RegisteringTwiceSucceedsAndUnregisteringRemovesTheProgIds) {
    // The module's path is read first, because unregistering removes the key that holds it.
    const auto path = classesRootValue(key(CLSID_DBMEngine) + "\\InprocServer32");
    ASSERT_TRUE(path);
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    // The second call runs over the entries the first one left and must still answer S_OK.
    EXPECT_EQ(reg(), com::S_OK);
    EXPECT_EQ(reg(), com::S_OK);
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    for (const RegisteredClass& c : kClasses) {
        EXPECT_NE(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK) << c.progId;
        EXPECT_FALSE(classesRootKeyExists(key(c.clsid))) << c.progId;
    }
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_RecGrid.toString()));
    // Puts the entries back, as the other tests look the classes up by ProgID and would fail
    // without them.
    ASSERT_EQ(reg(), com::S_OK);
    for (const RegisteredClass& c : kClasses) EXPECT_EQ(com::CLSIDFromProgID(c.progId, &clsid), com::S_OK) << c.progId;
    ::dlclose(module);
}

TEST(RecGridModule, TheThreeControlsAreNotSafeForScriptingAndShowTheirAboutBoxes) {
    std::vector<std::string> shown;
    // Collects the label texts of every dialog shown while the hook is set, which is how the About
    // boxes are read without a user.
    ui::setDialogHook([&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
        return 0;
    });
    for (const char* progId : {kDBMEngineProgId, kDBMTreeProgId, kDBMListProgId}) {
        auto ctrl = com::createInstance<com::IDispatch>(progId);
        ASSERT_NE(ctrl, nullptr) << progId;
        torvek_testing::expectObjectSafetyTable(ctrl.get(), torvek_testing::SafetyAnswer::NotSafe);
        com::call(ctrl.get(), control::DISPID_ABOUTBOX);
    }
    // The hook writes to a local vector by reference, so it is taken off before that vector goes
    // out of scope.
    ui::setDialogHook({});
    // An exact match in creation order: a missing box, a second label in a box or an extra dialog
    // would all fail it.
    EXPECT_EQ(shown, (std::vector<std::string>{"qRC DBMEngine Version 1.0", "qRC DBMTree Version 1.0",
                                                "qRC DBMList Version 1.0"}));
}

// The control is used straight after creation with no client site set, so each of these members
// has to answer without a container.
TEST(RecGridModule, TheEngineControlWorksUnsited) {
    auto engineCtrl = com::createInstance<com::IDispatch>(kDBMEngineProgId);
    ASSERT_NE(engineCtrl, nullptr);
    EXPECT_EQ(com::getProperty(engineCtrl.get(), engine::DefaultAttrib).toInt32(), -1);
    EXPECT_FALSE(com::call(engineCtrl.get(), engine::IsDBOpen).toBool());
    // The wizard has to answer true although IsDBOpen has just answered false.
    EXPECT_TRUE(com::call(engineCtrl.get(), engine::OpenExportDBWizard).toBool());
    // Only the type is pinned down here; either boolean value passes.
    EXPECT_EQ(com::getProperty(engineCtrl.get(), engine::EditableFlag).type(), com::VT_BOOL);
}

}  // namespace
