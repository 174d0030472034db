// The window-call interception over the modules' import tables: install on
// the first hidden browser, restore on a visible one, install again after.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/hook/WindowCallHook.h"
#include "platform/imports/ImportTable.h"

namespace {

// Each fake desktop call returns its own value, so a result shows whether a call reached the
// original entry or a replacement.
intptr_t DesktopSetFocus(const kv::WindowCallArgs&) { return 0x51; }
intptr_t DesktopShowWindow(const kv::WindowCallArgs&) { return 0x52; }
intptr_t DesktopDialog(const kv::WindowCallArgs&) { return 0x53; }
intptr_t DesktopClipboard(const kv::WindowCallArgs&) { return 0x54; }
intptr_t DesktopOther(const kv::WindowCallArgs&) { return 0x55; }
// Given to SetDesktopQueries as the cursor query; once installed, the SetCursor replacement
// returns this value, 0x77.
intptr_t CursorNow() { return 0x77; }

// Builds kHookedModuleCount fake modules named for the current engine generation, each with the
// same imports, and registers each one so that install and restore can find it.
struct FakeBrowserModules {
    std::vector<std::unique_ptr<kv::ImportModule>> modules;
    FakeBrowserModules()
    {
        for (size_t i = 0; i < kv::kHookedModuleCount; ++i) {
            auto m = std::make_unique<kv::ImportModule>(kv::HookedModuleName(kv::BrowserEngineGeneration(), i));
            // The library name here differs in case from the rest, yet every module's SetFocus is
            // expected to be replaced, so library names are matched without regard to case.
            m->AddImport("USER32.dll", "SetFocus", DesktopSetFocus);
            m->AddImport("user32.dll", "ShowWindow", DesktopShowWindow);
            m->AddImport("user32.dll", "DialogBoxParamW", DesktopDialog);
            m->AddImport("user32.dll", "SetClipboardData", DesktopClipboard);
            m->AddImport("user32.dll", "SetCursor", DesktopOther);
            m->AddImport("user32.dll", "GetWindowTextW", DesktopOther);  // not in the table
            // Imported by ordinal only, so it has no name the replacement table could match.
            m->AddOrdinalImport("user32.dll", 2005, DesktopOther);
            // The same function name from another library; after install it must still reach its
            // original (0x52).
            m->AddImport("gdi32.dll", "ShowWindow", DesktopShowWindow);   // another library
            kv::RegisterModule(m.get());
            modules.push_back(std::move(m));
        }
    }
    // Restores on destruction, so a failed assertion cannot leave patched imports behind for the
    // next test.
    ~FakeBrowserModules() { kv::RestoreWindowCallHook(); }
    intptr_t Call(size_t m, const char* name, const char* lib = "user32.dll")
    {
        return modules[m]->Call(lib, name, kv::WindowCallArgs{});
    }
};

// Linear search of the replacement table by exact name. It returns kWindowCallCount when the name
// is absent, so EXPECT_LT against the count means "present".
size_t TableIndex(const char* name)
{
    for (size_t i = 0; i < kv::kWindowCallCount; ++i) {
        if (std::string(kv::WindowCallReplacements()[i].name) == name)
            return i;
    }
    return kv::kWindowCallCount;
}

// Each of the 13 calls must appear in plain, A and W forms, so 39 names in all; for example
// ShowWindow, ShowWindowA and ShowWindowW. The module name depends on the generation: index 2 of
// generation 7 and index 3 of generation 6 name different files.
TEST(WindowCallHook, TableHoldsEveryCallUnderThreeNames)
{
    const std::vector<std::string> calls = {"SetCursor", "SetForegroundWindow", "SetActiveWindow", "FlashWindowEx",
                                            "SetWindowPlacement", "SetFocus", "AnimateWindow", "BringWindowToTop",
                                            "MoveWindow", "SetWindowPos", "ShowWindow", "DialogBoxParam",
                                            "SetClipboardData"};
    for (const auto& call : calls) {
        for (const char* suffix : {"", "A", "W"})
            EXPECT_LT(TableIndex((call + suffix).c_str()), kv::kWindowCallCount) << call << suffix;
    }
    EXPECT_STREQ(kv::HookedModuleName(7, 2), "ieframe.dll");
    EXPECT_STREQ(kv::HookedModuleName(6, 3), "shdocvw.dll");
}

TEST(WindowCallHook, HiddenInstallsVisibleRestoresHiddenInstallsAgain)
{
    // The cursor query is set before install so the SetCursor replacement has a value to return.
    kv::SetDesktopQueries(CursorNow, nullptr);
    FakeBrowserModules fake;
    // Before install, calls reach the original entries; module 3's SetFocus gives 0x51.
    ASSERT_FALSE(kv::WindowCallHookInstalled());
    EXPECT_EQ(fake.Call(3, "SetFocus"), 0x51);

    kv::InstallWindowCallHook();
    ASSERT_TRUE(kv::WindowCallHookInstalled());
    for (size_t m = 0; m < fake.modules.size(); ++m) {
        EXPECT_EQ(fake.Call(m, "SetFocus"), 0);          // no focus moves
        EXPECT_EQ(fake.Call(m, "ShowWindow"), 1);        // TRUE, nothing shown
        EXPECT_EQ(fake.Call(m, "DialogBoxParamW"), 2);   // IDCANCEL
        EXPECT_EQ(fake.Call(m, "SetClipboardData"), 0);
        EXPECT_EQ(fake.Call(m, "SetCursor"), 0x77);      // the current cursor
        EXPECT_EQ(fake.Call(m, "GetWindowTextW"), 0x55); // not in the table
        EXPECT_EQ(fake.Call(m, "ShowWindow", "gdi32.dll"), 0x52);
    }
    // One slot per table entry holds the original entry found in the modules, or null where no
    // module imports that name.
    const kv::ImportEntry* saved = kv::SavedWindowCalls(0);
    EXPECT_EQ(saved[TableIndex("SetFocus")], &DesktopSetFocus);
    EXPECT_EQ(saved[TableIndex("DialogBoxParamW")], &DesktopDialog);
    EXPECT_EQ(saved[TableIndex("SetFocusA")], nullptr);  // nothing imported under that name

    // A second hidden browser patches nothing more and saves no replacement.
    kv::InstallWindowCallHook();
    // Index 1 belongs to the second install. It still reports the original SetFocus, not the
    // replacement that now sits in the import table.
    EXPECT_EQ(kv::SavedWindowCalls(1)[TableIndex("SetFocus")], &DesktopSetFocus);

    // A single restore undoes both installs: every module's calls reach the original functions
    // again.
    kv::RestoreWindowCallHook();
    EXPECT_FALSE(kv::WindowCallHookInstalled());
    for (size_t m = 0; m < fake.modules.size(); ++m) {
        EXPECT_EQ(fake.Call(m, "SetFocus"), 0x51);
        EXPECT_EQ(fake.Call(m, "DialogBoxParamW"), 0x53);
        EXPECT_EQ(fake.Call(m, "SetClipboardData"), 0x54);
    }

    // A later install after restore patches the modules again and saves the originals afresh.
    kv::InstallWindowCallHook();
    EXPECT_TRUE(kv::WindowCallHookInstalled());
    EXPECT_EQ(fake.Call(2, "SetClipboardData"), 0);
    EXPECT_EQ(kv::SavedWindowCalls(2)[TableIndex("SetClipboardData")], &DesktopClipboard);
    // Clears the queries so this test's cursor function does not leak into later tests.
    kv::SetDesktopQueries(nullptr, nullptr);
}

// With the last module unregistered, install patches the loaded modules but does not report itself
// installed. Installing again after registration must not overwrite module 0's saved original with
// the replacement, which the restore below proves.
TEST(WindowCallHook, InstallFailsWhileTheLastModuleIsNotLoaded)
{
    FakeBrowserModules fake;
    kv::UnregisterModule(fake.modules[3].get());
    kv::InstallWindowCallHook();
    EXPECT_FALSE(kv::WindowCallHookInstalled());
    EXPECT_EQ(fake.Call(0, "SetFocus"), 0);  // the loaded ones are patched

    kv::RegisterModule(fake.modules[3].get());
    kv::InstallWindowCallHook();  // patches again; module 0 keeps its real entry saved
    ASSERT_TRUE(kv::WindowCallHookInstalled());
    kv::RestoreWindowCallHook();
    EXPECT_EQ(fake.Call(0, "SetFocus"), 0x51);
    EXPECT_EQ(fake.Call(3, "SetFocus"), 0x51);
}

// Invalid arguments and a library the module does not import each give 0. A valid call returns 1,
// reports success, and sets count to the number of imports replaced.
TEST(PatchModuleImports, ArgumentsAndOrdinals)
{
    kv::ImportModule module("test.dll");
    module.AddImport("user32.dll", "SETFOCUS", DesktopSetFocus);  // case differs after the first character
    module.AddImport("user32.dll", "setFocus", DesktopSetFocus);  // first character differs: never matched
    module.AddOrdinalImport("user32.dll", 1, DesktopOther);
    const kv::ImportReplacement table[] = {{"SetFocus", DesktopOther}, {"Nowhere", DesktopOther}};
    // Seeded with a non-null entry, so the test proves that both slots are written, even the one
    // for a name nothing imports.
    kv::ImportEntry saved[2] = {DesktopDialog, DesktopDialog};
    // Starts at -1 so a written count can be told apart from an untouched one.
    int count = -1;

    EXPECT_EQ(kv::PatchModuleImports(nullptr, "user32.dll", 2, table, saved, &count), 0);
    EXPECT_EQ(kv::PatchModuleImports(&module, nullptr, 2, table, saved, &count), 0);
    // The error is checked after the null-library call: a null library name is reported as an
    // invalid parameter.
    EXPECT_EQ(kv::ImportLastError(), kv::kErrorInvalidParameter);
    EXPECT_EQ(kv::PatchModuleImports(&module, "user32.dll", 0, table, saved, &count), 0);
    EXPECT_EQ(kv::PatchModuleImports(&module, "kernel32.dll", 2, table, saved, &count), 0);

    ASSERT_EQ(kv::PatchModuleImports(&module, "user32.dll", 2, table, saved, &count), 1);
    EXPECT_EQ(kv::ImportLastError(), kv::kErrorSuccess);
    // Only SETFOCUS is replaced: setFocus fails the first-character match and the ordinal import
    // has no name, so the count is 1.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(saved[0], &DesktopSetFocus);
    EXPECT_EQ(saved[1], nullptr);  // a name nothing imports saves 0
    EXPECT_EQ(module.Call("user32.dll", "SETFOCUS", {}), 0x55);
    EXPECT_EQ(module.Call("user32.dll", "setFocus", {}), 0x51);
}

} // namespace
