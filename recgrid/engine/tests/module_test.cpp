// The RecGrid module as the build registered it: its classes, self-registration in both
// directions, and the engine control made by ProgID answering "not safe" to scripting hosts.
#include "recgrid/engine/recgrid_ids.h"

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/registration.h"
#include "testing/classes_root.h"
#include "testing/object_safety_table.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace recgrid;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

std::string key(const com::CLSID& clsid) { return "CLSID\\" + clsid.toString(); }

TEST(RecGridModule, RegistersTheEngineControlAndItsPage) {
    EXPECT_EQ(classesRootValue("TypeLib\\" + LIBID_RecGrid.toString() + "\\1.0"), "RecLib");
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromProgID(kDBMEngineProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_DBMEngine);
    EXPECT_EQ(classesRootValue(key(CLSID_DBMEngine)), "qRC DBMEngine");
    EXPECT_EQ(classesRootValue(key(CLSID_DBMEngine) + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(classesRootValue(key(CLSID_DBMEngine) + "\\TypeLib"), LIBID_RecGrid.toString());
    EXPECT_EQ(classesRootValue(key(CLSID_DBMEngine) + "\\Version"), "1.0");
    EXPECT_EQ(classesRootValue(key(CLSID_DBMEngine) + "\\MiscStatus\\1"), "132497");  // 0x20591
    const auto toolbox = classesRootValue(key(CLSID_DBMEngine) + "\\ToolboxBitmap32");
    ASSERT_TRUE(toolbox);
    EXPECT_TRUE(toolbox->ends_with(", 1")) << *toolbox;
    ASSERT_EQ(com::CLSIDFromProgID(kDBMEnginePageProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_DBMEnginePropPage);
    EXPECT_EQ(classesRootValue(key(CLSID_DBMEnginePropPage)), "qRC DBMEngine Property Page");
}

TEST(RecGridModule, RegisteringTwiceSucceedsAndUnregisteringRemovesTheProgIds) {
    const auto path = classesRootValue(key(CLSID_DBMEngine) + "\\InprocServer32");
    ASSERT_TRUE(path);
    void* module = ::dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto unregister = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllUnregisterServer"));
    auto reg = reinterpret_cast<com::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    EXPECT_EQ(reg(), com::S_OK);
    EXPECT_EQ(reg(), com::S_OK);
    ASSERT_EQ(unregister(), com::S_OK);
    com::CLSID clsid;
    for (const char* progId : {kDBMEngineProgId, kDBMEnginePageProgId}) {
        EXPECT_NE(com::CLSIDFromProgID(progId, &clsid), com::S_OK) << progId;
    }
    EXPECT_FALSE(classesRootKeyExists(key(CLSID_DBMEngine)));
    EXPECT_FALSE(classesRootKeyExists("TypeLib\\" + LIBID_RecGrid.toString()));
    ASSERT_EQ(reg(), com::S_OK);
    EXPECT_EQ(com::CLSIDFromProgID(kDBMEngineProgId, &clsid), com::S_OK);
    ::dlclose(module);
}

TEST(RecGridModule, TheEngineControlIsNotSafeForScriptingAndWorksUnsited) {
    auto engineCtrl = com::createInstance<com::IDispatch>(kDBMEngineProgId);
    ASSERT_NE(engineCtrl, nullptr);
    torvek_testing::expectObjectSafetyTable(engineCtrl.get(), torvek_testing::SafetyAnswer::NotSafe);
    EXPECT_EQ(com::getProperty(engineCtrl.get(), engine::DefaultAttrib).toInt32(), -1);
    EXPECT_FALSE(com::call(engineCtrl.get(), engine::IsDBOpen).toBool());
    EXPECT_TRUE(com::call(engineCtrl.get(), engine::OpenExportDBWizard).toBool());
    EXPECT_EQ(com::getProperty(engineCtrl.get(), engine::EditableFlag).type(), com::VT_BOOL);
}

}  // namespace
