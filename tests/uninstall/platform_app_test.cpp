// The stand-ins the uninstaller uses: locations, path strings, folder listings and the
// authorisation services (scripted, and the real road when the tests run as root).
#include "SysAuthorization.h"
#include "SysFileManager.h"
#include "SysPaths.h"
#include "SysUserDefaults.h"
#include "uninstall_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qxsys;

TEST(UninstallPlatform, PluginAndSupportFoldersFollowTheInstallPrefix) {
    ScopedEnv prefix("QX_INSTALL_PREFIX", "/opt/q");
    const struct {
        const char* mac;
        const char* linux;
    } cases[] = {
        {"/Library/Audio/Plug-Ins/Components/T.component", "/opt/q/lib/au/T.component"},
        {"/Library/Audio/Plug-Ins/VST/T.vst", "/opt/q/lib/vst/T.vst"},
        {"/Library/Audio/Plug-Ins/VST3/T.vst3", "/opt/q/lib/vst3/T.vst3"},
        {"/Library/Audio/Plug-Ins/VST3", "/opt/q/lib/vst3"},
        {"/Library/Audio/Plug-Ins/VSTx", "/Library/Audio/Plug-Ins/VSTx"},
        {"/Library/Application Support/Quorvix/T", "/opt/q/lib/quorvix/T"},
        {"/Library/Application Support/Avid/Audio/Plug-Ins/T.aaxplugin", "/opt/q/lib/aax/T.aaxplugin"},
        {"/Applications/Quorvix/T", "/opt/q/share/quorvix/T"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapLocation(c.mac), c.linux) << c.mac;
    EXPECT_EQ(pluginFolder("aax"), pluginFolder());
    EXPECT_EQ(pluginFolder("clap"), "");
    EXPECT_NE(supportFolder(), applicationFolder());
}

TEST(UninstallPlatform, PathStringsFollowTheFoundationRules) {
    const struct {
        const char* in;
        const char* parent;
    } parents[] = {{"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a//b", "/a"}, {"/a", "/"},  {"/", "/"},
                   {"//", "/"},        {"name", ""},    {"", ""},        {"a/b", "a"}, {"/a b/c d", "/a b"}};
    for (const auto& c : parents) EXPECT_EQ(stringByDeletingLastPathComponent(c.in), c.parent) << c.in;

    const struct {
        const char* in;
        const char* normal; // nullptr: refused
    } normals[] = {{"/a//./b/", "/a/b"}, {"/", "/"},           {"/.", "/"},        {"", nullptr},
                   {"a/b", nullptr},     {"/a/../b", nullptr}, {"/a/..", nullptr}, {"/a/..b", "/a/..b"}};
    for (const auto& c : normals) {
        std::optional<std::string> got = normalizedAbsolutePath(c.in);
        if (c.normal)
            EXPECT_EQ(got, std::optional<std::string>(c.normal)) << c.in;
        else
            EXPECT_FALSE(got) << c.in;
    }
}

TEST(UninstallPlatform, ListingsSkipHiddenNamesAndFailOutsideFolders) {
    ServicesTempDir tmp;
    tmp.write("d/.hidden", "x");
    tmp.write("d/visible", "x");
    tmp.mkdir("d/.git");
    tmp.mkdir("empty");
    auto names = contentsOfDirectorySkippingHidden(tmp.path("d").c_str());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"visible"});
    EXPECT_EQ(contentsOfDirectorySkippingHidden(tmp.path("empty").c_str()), std::vector<std::string>{});
    EXPECT_FALSE(contentsOfDirectorySkippingHidden(tmp.path("d/visible").c_str()));
    EXPECT_FALSE(contentsOfDirectorySkippingHidden(tmp.path("missing").c_str()));
    EXPECT_FALSE(contentsOfDirectorySkippingHidden(""));

    // Existence follows links, as the platform's check did.
    std::filesystem::create_symlink(tmp.path("nowhere"), tmp.path("dangling"));
    EXPECT_FALSE(fileExistsAtPath(tmp.path("dangling").c_str()));
    EXPECT_TRUE(fileExistsAtPath(tmp.path("d").c_str()));
    EXPECT_FALSE(fileExistsAtPath(""));
}

TEST(UninstallPlatform, RemovablePathsKeepAwayFromTheHomeAndItsAncestors) {
    ServicesTempDir tmp;
    ScopedEnv home("HOME", tmp.path("users/me").c_str());
    tmp.mkdir("users/me");
    tmp.mkdir("other");
    std::filesystem::create_directory_symlink(tmp.path("users"), tmp.path("other/users-link"));
    const struct {
        std::string path;
        std::optional<std::string> removable;
    } cases[] = {
        {tmp.path("users/me/Documents/x"), tmp.path("users/me/Documents/x")},
        {tmp.path("users/me"), std::nullopt},
        {tmp.path("users/me/"), std::nullopt},
        {tmp.path("users"), std::nullopt},
        {tmp.path(), std::nullopt},
        {"/", std::nullopt},
        {tmp.path("users/you"), tmp.path("users/you")},
        {tmp.path("users/me2"), tmp.path("users/me2")},
        {tmp.path("other/users-link/me"), std::nullopt}, // lands on the home through a link
        {tmp.path("other/users-link"), tmp.path("other/users-link")},
        {tmp.path("other/../users/you"), std::nullopt},
        {"relative", std::nullopt},
        {std::string("/ok\0/x", 6), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(removablePath(c.path), c.removable) << c.path;
}

TEST(UninstallPlatform, AuthorisationRefusesWhatItCannotDo) {
    ScriptedAuthorization scripted;
    AuthorizationItem admin{kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationItem other{"system.other", 0, nullptr, 0};
    AuthorizationRights adminRight{1, &admin};
    AuthorizationRights otherRight{1, &other};
    const AuthorizationFlags ask = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                   kAuthorizationFlagPreAuthorize;
    ASSERT_EQ(ask, 19u);
    char option[] = "-rf";
    char target[] = "/nowhere/at/all";
    char* args[] = {option, target, nullptr};

    AuthorizationRef ref = nullptr;
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, &ref),
              errAuthorizationSuccess);
    const int live = liveAuthorizationCount();
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/rm", 0, args, nullptr), errAuthorizationDenied);
    EXPECT_EQ(AuthorizationCopyRights(ref, &otherRight, nullptr, ask, nullptr), errAuthorizationDenied);
    EXPECT_EQ(AuthorizationCopyRights(ref, &adminRight, nullptr, kAuthorizationFlagDefaults, nullptr),
              errAuthorizationDenied); // held rights only
    scripted.pushAnswer(false);
    EXPECT_EQ(AuthorizationCopyRights(ref, &adminRight, nullptr, ask, nullptr), errAuthorizationCanceled);
    EXPECT_EQ(AuthorizationCopyRights(ref, &adminRight, nullptr, ask, nullptr), errAuthorizationSuccess);
    EXPECT_EQ(AuthorizationCopyRights(ref, &adminRight, nullptr, kAuthorizationFlagDefaults, nullptr),
              errAuthorizationSuccess);
    FILE* pipe = nullptr;
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/rm", 0, args, &pipe),
              errAuthorizationInvalidPointer);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "rm", 0, args, nullptr),
              errAuthorizationInvalidPointer);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(nullptr, "/bin/rm", 0, args, nullptr),
              errAuthorizationInvalidRef);
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/rm", 0, args, nullptr), errAuthorizationSuccess);
    ASSERT_EQ(scripted.starts().size(), 1u);
    EXPECT_EQ(scripted.starts()[0].argv, (std::vector<std::string>{"/bin/rm", "-rf", "/nowhere/at/all"}));
    EXPECT_EQ(AuthorizationFree(ref, kAuthorizationFlagDefaults), errAuthorizationSuccess);
    EXPECT_EQ(liveAuthorizationCount(), live - 1);
    EXPECT_EQ(AuthorizationFree(nullptr, 0), errAuthorizationInvalidRef);
}

TEST(UninstallPlatform, TheRecordingRunnerNeverRunsOutsideItsRoot) {
    ServicesTempDir tmp;
    tmp.write("inside/file", "x");
    tmp.write("outside-sibling", "x");
    ScriptedAuthorization scripted(tmp.path("inside"));
    AuthorizationRef ref = nullptr;
    AuthorizationItem admin{kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights{1, &admin};
    ASSERT_EQ(AuthorizationCreate(&rights, nullptr, kAuthorizationFlagExtendRights, &ref),
              errAuthorizationSuccess);
    for (const std::string& path : {tmp.path("outside-sibling"), tmp.path("inside"),
                                    tmp.path("inside/../outside-sibling"), tmp.path("inside") + "-not"}) {
        char option[] = "-rf";
        std::string copy = path;
        char* args[] = {option, copy.data(), nullptr};
        EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/rm", 0, args, nullptr),
                  errAuthorizationToolExecuteFailure)
            << path;
    }
    char option[] = "-rf";
    std::string inside = tmp.path("inside/file");
    char* args[] = {option, inside.data(), nullptr};
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/rm", 0, args, nullptr), errAuthorizationSuccess);
    AuthorizationFree(ref, 0);
    EXPECT_TRUE(pathExists(tmp.path("outside-sibling")));
    EXPECT_FALSE(pathExists(inside));
    EXPECT_EQ(scripted.starts().size(), 5u);
}

TEST(UninstallPlatform, AsRootTheRealRoadRunsTheToolWithoutAShell) {
    if (::geteuid() != 0) GTEST_SKIP() << "the real road asks for a password unless run as root";
    ServicesTempDir tmp;
    // A name a shell would act on: it must arrive as one argument.
    const std::string odd = tmp.path("a b; touch pwned $(x)");
    tmp.write("a b; touch pwned $(x)/inside", "x");
    AuthorizationRef ref = nullptr;
    AuthorizationItem admin{kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights{1, &admin};
    ASSERT_EQ(AuthorizationCreate(nullptr, nullptr, 0, &ref), errAuthorizationSuccess);
    ASSERT_EQ(AuthorizationCopyRights(ref, &rights, nullptr, 19, nullptr), errAuthorizationSuccess);
    std::string copy = odd;
    char option[] = "-rf";
    char* args[] = {option, copy.data(), nullptr};
    ASSERT_EQ(AuthorizationExecuteWithPrivileges(ref, "/bin/rm", 0, args, nullptr), errAuthorizationSuccess);
    char* none[] = {nullptr};
    EXPECT_EQ(AuthorizationExecuteWithPrivileges(ref, "/nonexistent/tool", 0, none, nullptr),
              errAuthorizationToolExecuteFailure);
    AuthorizationFree(ref, 0); // waits for the tool
    EXPECT_FALSE(pathExists(odd));
    EXPECT_FALSE(pathExists(tmp.path("pwned")));
    EXPECT_FALSE(pathExists("pwned"));
    EXPECT_EQ(runToolAndWait({"/bin/sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(runToolAndWait({"relative-tool"}), -1);
}

TEST(UninstallPlatform, UserDefaultsSuitesReadTextOnlyAndReloadsAreOnlyCounted) {
    ServicesTempDir tmp;
    ScopedEnv prefs("QX_PREFS_DIR", tmp.path("prefs").c_str());
    UserDefaultsSuite suite("com.quorvix.Tessaly2");
    EXPECT_FALSE(suite.objectForKey("InstrumentsPath"));
    ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", PrefValue::makeText("/x/y"), suite.suiteName()));
    EXPECT_EQ(suite.stringForKey("InstrumentsPath"), std::optional<std::string>("/x/y"));
    ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", PrefValue::makeData(nullptr, 0), suite.suiteName()));
    EXPECT_TRUE(suite.objectForKey("InstrumentsPath"));
    EXPECT_FALSE(suite.stringForKey("InstrumentsPath"));
    EXPECT_FALSE(UserDefaultsSuite("../escape").objectForKey("InstrumentsPath"));
    const int before = preferenceDaemonReloadCount();
    reloadPreferenceDaemon();
    EXPECT_EQ(preferenceDaemonReloadCount(), before + 1);
}
