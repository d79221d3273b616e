/*
 * Checks how the preference folder and install locations are derived from the environment, which
 * domain names are refused, and how the plist-backed store writes, reads and removes values. The
 * path tests set variables with ScopedEnv inside blocks, so each block sees only its own settings.
 * The store tests write into a per-test ServicesPrefsRoot folder. They cover each value kind,
 * integer parsing, corrupt files, failed writes, two processes writing at once, and lock files in
 * a shared sticky folder.
 */
#include "SysPaths.h"
#include "SysPreferences.h"

#include "ScopedEnv.h"
#include "runtime/services_temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qxsys;

namespace {

// Reads a whole file into a string; a file that can't be opened gives an empty string.
std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SystemPaths, PreferenceRootFollowsTheEnvironmentInOrder) {
    // HOME is fixed so the last fallback is predictable.
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv prefs("QX_PREFS_DIR", "/p/root/");
        ScopedEnv xdg("XDG_CONFIG_HOME", "/x");
        // QX_PREFS_DIR wins over XDG_CONFIG_HOME and loses its trailing slash.
        EXPECT_EQ(preferencesRoot(), "/p/root");
    }
    {
        ScopedEnv prefs("QX_PREFS_DIR", nullptr);
        ScopedEnv xdg("XDG_CONFIG_HOME", "/x");
        // Without it, XDG_CONFIG_HOME plus "quorvix" is used, and the file is the domain with
        // ".plist" appended.
        EXPECT_EQ(preferencesRoot(), "/x/quorvix");
        EXPECT_EQ(preferencesFile("com.quorvix.Tessaly2").value(), "/x/quorvix/com.quorvix.Tessaly2.plist");
    }
    {
        ScopedEnv prefs("QX_PREFS_DIR", nullptr);
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME/.config/quorvix.
        EXPECT_EQ(preferencesRoot(), "/home/tester/.config/quorvix");
    }
}

TEST(SystemPaths, DomainsThatCouldFormAPathAreRefused) {
    // Empty and dot names, slashes, ".." sequences and control characters are refused, and so is a
    // 300-character name.
    for (const char* bad : {"", ".", "..", "com.quorvix.a/b", "com.quorvix.../../x", "a\nb"})
        EXPECT_FALSE(preferencesFile(bad).has_value()) << bad;
    EXPECT_FALSE(preferencesFile(std::string(300, 'a')).has_value());
    EXPECT_TRUE(preferencesFile("com.quorvix.undefined").has_value());
}

TEST(SystemPaths, MacLocationsMapToTheInstallPrefixAndDocuments) {
    ScopedEnv home("HOME", "/home/tester");
    ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
    {
        ScopedEnv prefix("QX_INSTALL_PREFIX", nullptr);
        // Without a prefix the folders fall under /usr/local.
        EXPECT_EQ(applicationFolder(), "/usr/local/share/quorvix");
        EXPECT_EQ(pluginFolder(), "/usr/local/lib/aax");
    }
    ScopedEnv prefix("QX_INSTALL_PREFIX", "/opt/q");
    const struct {
        const char* mac;
        const char* linux;
    } cases[] = {
        {"/Applications/Quorvix", "/opt/q/share/quorvix"},
        {"/Applications/Quorvix/Tessaly2/Presets", "/opt/q/share/quorvix/Tessaly2/Presets"},
        {"/Applications/QuorvixOther", "/Applications/QuorvixOther"},
        {"/Library/Application Support/Avid/Audio/Plug-Ins/T.aaxplugin", "/opt/q/lib/aax/T.aaxplugin"},
        {"~/Documents/Quorvix", "/home/tester/Documents/Quorvix"},
        {"/etc/other", "/etc/other"},
    };
    // Only whole path components are mapped, so "/Applications/QuorvixOther" is left alone.
    // Unknown paths pass through unchanged, and "~" becomes HOME.
    for (const auto& c : cases) EXPECT_EQ(mapLocation(c.mac), c.linux) << c.mac;
    // XDG_DOCUMENTS_DIR, when set, is used as the documents folder exactly as given.
    ScopedEnv docs2("XDG_DOCUMENTS_DIR", "/data/docs");
    EXPECT_EQ(documentsFolder(), "/data/docs");
}

TEST(SystemPreferences, ValuesOfEveryKindRoundTripThroughAnXmlPlist) {
    ServicesPrefsRoot root;
    const std::string domain = "com.quorvix.RoundTrip";
    const uint8_t bytes[] = {0, 1, 2, 255};
    // Non-ASCII bytes and XML special characters must come back byte for byte.
    ASSERT_TRUE(prefsSetAppValue("text", PrefValue::makeText("h\xc3\xa9llo <&>"), domain));
    ASSERT_TRUE(prefsSetAppValue("data", PrefValue::makeData(bytes, sizeof bytes), domain));
    // Empty data keeps its data type when read back.
    ASSERT_TRUE(prefsSetAppValue("empty", PrefValue::makeData(nullptr, 0), domain));
    PrefValue number;
    number.type = PrefValue::Type::integer;
    number.integer = 77;
    ASSERT_TRUE(prefsSetAppValue("number", number, domain));

    EXPECT_EQ(prefsCopyAppValue("text", domain)->text, "h\xc3\xa9llo <&>");
    EXPECT_EQ(prefsCopyAppValue("data", domain)->data, std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(prefsCopyAppValue("empty", domain)->type, PrefValue::Type::data);
    EXPECT_TRUE(prefsCopyAppValue("empty", domain)->data.empty());
    EXPECT_EQ(prefsGetAppIntegerValue("number", domain), 77);
    EXPECT_FALSE(prefsCopyAppValue("missing", domain).has_value());

    // The store is an XML plist named after the domain, in the root folder.
    const std::string xml = slurp(root.path() + "/com.quorvix.RoundTrip.plist");
    EXPECT_NE(xml.find("<plist"), std::string::npos);
    EXPECT_NE(xml.find("<key>text</key>"), std::string::npos);

    // Setting nullopt removes the key.
    ASSERT_TRUE(prefsSetAppValue("text", std::nullopt, domain));
    EXPECT_FALSE(prefsCopyAppValue("text", domain).has_value());
}

TEST(SystemPreferences, IntegerReadingAcceptsOnlyWholeDecimalTexts) {
    ServicesPrefsRoot root;
    const std::string d = "com.quorvix.Ints";
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {{"42", 42},          {"-7", -7}, {"+3", 3}, {"", std::nullopt}, {"12x", std::nullopt},
                 {" 1", std::nullopt}};
    // Every case overwrites the same key as text. Only a whole, optionally signed decimal reads as
    // a number; a leading space or trailing letter gives nullopt.
    for (const auto& c : cases) {
        ASSERT_TRUE(prefsSetAppValue("k", PrefValue::makeText(c.text), d));
        EXPECT_EQ(prefsGetAppIntegerValue("k", d), c.value) << '"' << c.text << '"';
    }
}

TEST(SystemPreferences, CorruptOrForeignFilesReadAsEmptyAndAreRepairedByTheNextWrite) {
    ServicesPrefsRoot root;
    std::filesystem::create_directories(root.path());
    const std::string file = root.path() + "/com.quorvix.Bad.plist";
    // A truncated plist reads as empty, and the next write replaces it with a readable file.
    std::ofstream(file) << "<plist><dict><key>a</key><string>unterminated";
    EXPECT_FALSE(prefsCopyAppValue("a", "com.quorvix.Bad").has_value());
    ASSERT_TRUE(prefsSetAppValue("b", PrefValue::makeText("x"), "com.quorvix.Bad"));
    EXPECT_EQ(prefsCopyAppValue("b", "com.quorvix.Bad")->text, "x");
}

TEST(SystemPreferences, WriteFailuresAreReported) {
    ServicesTempDir dir;
    // A regular file at "blocker" makes the folder "blocker/prefs" impossible to create, so the
    // write fails.
    dir.write("blocker", "a file where the preference folder should be");
    ScopedEnv prefs("QX_PREFS_DIR", dir.path("blocker/prefs").c_str());
    EXPECT_FALSE(prefsSetAppValue("k", PrefValue::makeText("v"), "com.quorvix.X"));
    ServicesPrefsRoot root;
    // An empty key and a domain with ".." are refused, and nothing is written outside the root.
    EXPECT_FALSE(prefsSetAppValue("", PrefValue::makeText("v"), "com.quorvix.X"));
    EXPECT_FALSE(prefsSetAppValue("k", PrefValue::makeText("v"), "../evil"));
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/../evil.plist"));
}

// Two processes writing different keys to one domain at the same time must lose nothing: each
// write is a locked read-modify-write cycle on the whole file.
TEST(SystemPreferences, ConcurrentWritersFromTwoProcessesLoseNoUpdate) {
    ServicesPrefsRoot root;
    const std::string d = "com.quorvix.Race";
    constexpr int kKeys = 25;
    // The child writes 25 "child" keys while the parent writes 25 "parent" keys to the same
    // domain.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i)
            ok = prefsSetAppValue("child" + std::to_string(i), PrefValue::makeText("c"), d) && ok;
        // _exit skips the test framework's and static objects' cleanup in the child; the exit
        // status says whether every write succeeded.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kKeys; ++i)
        EXPECT_TRUE(prefsSetAppValue("parent" + std::to_string(i), PrefValue::makeText("p"), d));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // All 50 keys being present shows that no write overwrote another.
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_TRUE(prefsCopyAppValue("child" + std::to_string(i), d).has_value()) << i;
        EXPECT_TRUE(prefsCopyAppValue("parent" + std::to_string(i), d).has_value()) << i;
    }
}

// With the preferences in a shared sticky folder, a link planted at the lock's name made root
// create an empty file wherever it led; the lock follows the writer's rules for shared folders.
TEST(SystemPreferences, TheLockFollowsTheSharedFolderRules) {
    // Only root can give files to another user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
    ServicesTempDir dir;
    const std::string shared = dir.path("shared"), victim = dir.path("victim");
    std::filesystem::create_directory(shared);
    // World-writable with the sticky bit, like a shared temporary folder.
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    ScopedEnv prefs("QX_PREFS_DIR", shared.c_str());
    const struct {
        const char* domain;
        bool link; // a link to `victim`, or else a file, of another user
    } cases[] = {{"com.quorvix.Link", true}, {"com.quorvix.File", false}};
    for (const auto& c : cases) {
        // The lock sits beside the plist, with ".lock" appended.
        const std::string lock = shared + "/" + c.domain + ".plist.lock";
        if (c.link)
            std::filesystem::create_symlink(victim, lock);
        else
            std::ofstream(lock) << "";
        // lchown changes the owner of the link itself, not its target, to user 4242.
        ASSERT_EQ(lchown(lock.c_str(), 4242, 4242), 0);
        // A lock owned by another user, link or file, makes the write fail without creating the
        // link's target or the plist.
        EXPECT_FALSE(prefsSetAppValue("k", PrefValue::makeText("v"), c.domain)) << c.domain;
        EXPECT_FALSE(std::filesystem::exists(victim)) << c.domain;
        EXPECT_FALSE(std::filesystem::exists(shared + "/" + c.domain + ".plist")) << c.domain;
    }
    // the user's own lock in the same folder, and one made anew
    EXPECT_TRUE(prefsSetAppValue("k", PrefValue::makeText("v"), "com.quorvix.Own"));
    EXPECT_EQ(prefsCopyAppValue("k", "com.quorvix.Own")->text, "v");
    // The lock the writer creates itself is a regular file and stays after the write.
    EXPECT_TRUE(std::filesystem::is_regular_file(shared + "/com.quorvix.Own.plist.lock"));
}
