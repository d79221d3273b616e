// The stand-ins the uninstaller uses: locations, path strings, folder listings, the remover and the
// authorisation services (scripted, and the real road when the tests run as root).
#include "SysAuthorization.h"
#include "SysFileManager.h"
#include "SysPaths.h"
#include "SysPreferences.h"
#include "SysRemoval.h"
#include "SysUserDefaults.h"
#include "uninstall_test_support.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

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
        const char* normal;  // ".." refused; nullptr: refused
        const char* climbed; // ".." taken back a step
    } normals[] = {{"/a//./b/", "/a/b", "/a/b"},
                   {"/", "/", "/"},
                   {"/.", "/", "/"},
                   {"", nullptr, nullptr},
                   {"a/b", nullptr, nullptr},
                   {"/a/../b", nullptr, "/b"},
                   {"/a/..", nullptr, "/"},
                   {"/..", nullptr, "/"},
                   {"/a/b/../../../c/.", nullptr, "/c"},
                   {"/a/b//../c/", nullptr, "/a/c"},
                   {"/a/..b", "/a/..b", "/a/..b"}};
    for (const auto& c : normals) {
        for (const auto& [parent, want] :
             {std::pair{ParentComponent::refuse, c.normal}, std::pair{ParentComponent::climb, c.climbed}}) {
            std::optional<std::string> got = normalizedAbsolutePath(c.in, parent);
            if (want)
                EXPECT_EQ(got, std::optional<std::string>(want)) << c.in;
            else
                EXPECT_FALSE(got) << c.in;
        }
    }
    EXPECT_EQ(normalizedAbsolutePath("/a/../b"), std::nullopt) << "refused unless asked to climb";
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

namespace {

// A home and a prefix inside a temporary folder, with the roots the remover is given.
struct RemovalPlace {
    ServicesTempDir tmp;
    RemovalRoots roots{tmp.path("users/me"), "", tmp.path("prefix")};
    RemovalPlace() {
        tmp.mkdir("users/me");
        tmp.mkdir("prefix");
    }
    RemovalStatus remove(const std::string& path, RemovalMode mode = RemovalMode::tree) const {
        return removeEntry(path, roots, mode);
    }
};

// A chain of folders below the folder, made through descriptors (its path is longer than the
// system can name); returns the number made.
int makeChain(const std::string& top, int depth, const std::string& name) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int made = 0;
    for (; fd >= 0 && made < depth; ++made) {
        if (::mkdirat(fd, name.c_str(), 0755) != 0) break;
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (made % 50 == 0) ::close(::openat(fd, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ::close(fd);
        fd = next;
    }
    if (fd >= 0) ::close(fd);
    return made;
}

} // namespace

TEST(UninstallPlatform, TheRemoverKeepsToItsRootsAndAwayFromTheHomeAndItsHolders) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    tmp.mkdir("other");
    std::filesystem::create_directory_symlink(tmp.path("users"), tmp.path("other/users-link"));
    const struct {
        std::string path;
        RemovalStatus status;
        std::string gone; // what no longer exists afterwards; "" for nothing
    } cases[] = {
        {tmp.path("users/me/Documents/x"), RemovalStatus::removed, tmp.path("users/me/Documents/x")},
        {tmp.path("users/me/Documents/x/"), RemovalStatus::removed, tmp.path("users/me/Documents/x")},
        {tmp.path("prefix/lib/x"), RemovalStatus::removed, tmp.path("prefix/lib/x")},
        {tmp.path("users/me/nothing"), RemovalStatus::removed, ""}, // nothing there counts as removed
        {tmp.path("users/none/x"), RemovalStatus::removed, ""},
        {tmp.path("users/me"), RemovalStatus::outside, ""},
        {tmp.path("users/me/"), RemovalStatus::outside, ""},
        {tmp.path("users"), RemovalStatus::outside, ""},
        {tmp.path(), RemovalStatus::outside, ""},
        {"/", RemovalStatus::invalid, ""},
        {tmp.path("users/you"), RemovalStatus::outside, ""},
        {tmp.path("users/me2"), RemovalStatus::outside, ""},
        {tmp.path("other/users-link/me"), RemovalStatus::outside, ""}, // lands on the home through a link
        {tmp.path("other/users-link/me/x"), RemovalStatus::removed, tmp.path("users/me/x")},
        {tmp.path("prefix/me-link"), RemovalStatus::removed, tmp.path("prefix/me-link")}, // the link only
        {tmp.path("prefix/me-link/x"), RemovalStatus::removed, tmp.path("users/me/x")},   // resolved once
        {tmp.path("prefix/lib/../lib/y"), RemovalStatus::removed, tmp.path("prefix/lib/y")},
        {tmp.path("prefix/lib/.."), RemovalStatus::invalid, ""},
        {tmp.path("prefix/lib/."), RemovalStatus::invalid, ""},
        {"relative", RemovalStatus::invalid, ""},
        {"", RemovalStatus::invalid, ""},
        {std::string("/ok\0/x", 6), RemovalStatus::invalid, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* file : {"users/me/Documents/x/a", "users/me/x/a", "users/me/keep", "users/you/keep",
                                 "users/me2/keep", "prefix/lib/x/a", "prefix/lib/y", "other/keep"})
            tmp.write(file, "x");
        if (!pathExists(tmp.path("prefix/me-link")))
            std::filesystem::create_directory_symlink(tmp.path("users/me"), tmp.path("prefix/me-link"));
        EXPECT_EQ(place.remove(c.path), c.status);
        if (!c.gone.empty()) {
            EXPECT_FALSE(pathExists(c.gone));
        }
        for (const char* kept : {"users/me/keep", "users/you/keep", "users/me2/keep", "other/keep"})
            EXPECT_TRUE(pathExists(tmp.path(kept))) << kept;
        EXPECT_TRUE(pathExists(tmp.path("users/me")));
    }
}

// A home or a prefix is only a root once it resolves, and never when it resolves to "/".
TEST(UninstallPlatform, TheRemoversRootsAreResolvedFirst) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    tmp.mkdir("x");
    tmp.mkdir("Tessaly2/Sounds");
    const struct {
        std::string home, prefix, path;
        RemovalStatus status;
    } cases[] = {
        {"/", tmp.path("prefix"), tmp.path("prefix/a"), RemovalStatus::homeIsRoot},
        {tmp.path("users/me"), "/", tmp.path("users/me/a"), RemovalStatus::prefixIsRoot},
        {tmp.path("users/me"), tmp.path("prefix") + "/", tmp.path("prefix/a"), RemovalStatus::removed},
        {tmp.path("missing"), tmp.path("prefix"), tmp.path("prefix/a"), RemovalStatus::removed},
        {tmp.path("missing"), tmp.path("prefix"), tmp.path("missing/a"),
         RemovalStatus::removed}, // nothing there
        {tmp.path("missing/../prefix"), tmp.path("prefix"), tmp.path("prefix/a"),
         RemovalStatus::homeUnresolved},
        {tmp.path("users/me"), tmp.path("gone"), tmp.path("users/me/a"), RemovalStatus::removed},
        {"", tmp.path("prefix"), tmp.path("prefix/a"), RemovalStatus::removed},
        {"", tmp.path("prefix"), tmp.path("users/me/a"), RemovalStatus::outside},
        {tmp.path("users/me"), "", tmp.path("prefix/a"), RemovalStatus::outside},
        // The home written with "..": resolved, it is the folder the removal would take.
        {tmp.path("x/../Tessaly2"), tmp.path(), tmp.path("Tessaly2"), RemovalStatus::protectedFolder},
        {tmp.path("Tessaly2/Sounds"), tmp.path(), tmp.path("Tessaly2"), RemovalStatus::protectedFolder},
        {tmp.path("x/../Tessaly2"), tmp.path(), tmp.path("Tessaly2/Sounds"), RemovalStatus::removed},
        // The install prefix and the folders holding it are kept like the home.
        {tmp.path(), tmp.path("Tessaly2/Sounds"), tmp.path("Tessaly2"), RemovalStatus::protectedFolder},
        {tmp.path(), tmp.path("x/../Tessaly2/Sounds"), tmp.path("Tessaly2/Sounds"),
         RemovalStatus::protectedFolder},
        {tmp.path(), tmp.path("Tessaly2/Sounds/"), tmp.path("x/../Tessaly2"), RemovalStatus::protectedFolder},
        // A home that is no folder still has folders holding it.
        {tmp.path("Tessaly2/file"), tmp.path(), tmp.path("Tessaly2"), RemovalStatus::protectedFolder},
        {tmp.path("x/../Tessaly2/file/"), tmp.path(), tmp.path("Tessaly2"), RemovalStatus::protectedFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("home " + c.home + ", prefix " + c.prefix + ", path " + c.path);
        tmp.write("prefix/a", "x");
        tmp.write("users/me/a", "x");
        tmp.mkdir("Tessaly2/Sounds");
        tmp.write("Tessaly2/file", "x");
        const RemovalRoots roots{c.home, "", c.prefix};
        EXPECT_EQ(removeEntry(c.path, roots), c.status);
        EXPECT_EQ(pathExists(c.path),
                  c.status != RemovalStatus::removed && c.path.find("missing") == std::string::npos);
        EXPECT_TRUE(pathExists(tmp.path("Tessaly2")));
    }

    // A relative home is resolved where this process stands.
    const std::filesystem::path before = std::filesystem::current_path();
    for (const auto& [cwd, status] : {std::pair{tmp.path("users/me"), RemovalStatus::protectedFolder},
                                      std::pair{std::string("/"), RemovalStatus::homeIsRoot}}) {
        std::filesystem::current_path(cwd);
        const RemovalStatus got = removeEntry(tmp.path("users/me"), RemovalRoots{".", "", tmp.path()});
        std::filesystem::current_path(before);
        EXPECT_EQ(got, status) << cwd;
        EXPECT_TRUE(pathExists(tmp.path("users/me")));
    }
    // The password database's home is protected too, though it is no root.
    EXPECT_EQ(removeEntry(tmp.path("users"), RemovalRoots{tmp.path(), tmp.path("users/me"), ""}),
              RemovalStatus::protectedFolder);
    EXPECT_EQ(removeEntry(tmp.path("users/me/../me2"), RemovalRoots{tmp.path(), tmp.path("users/me"), ""}),
              RemovalStatus::removed);
}

// An install prefix that does not resolve (relative and missing where the process stands, or
// through a folder that is not there) is no root: nothing under it is removed, what it names is
// kept even inside the home, and the home's own removals go on.
TEST(UninstallPlatform, APrefixThatDoesNotResolveIsNoRootAndKeepsWhatItNames) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    const std::string home = tmp.path("users/me");
    const struct {
        std::string prefix, path;
        RemovalStatus status;
    } cases[] = {
        {"-", tmp.path("users/me/a"), RemovalStatus::removed},
        {"-", tmp.path("prefix/a"), RemovalStatus::outside},
        {"prefix", tmp.path("prefix/a"), RemovalStatus::removed}, // relative, resolved where it stands
        {"missing/../prefix", tmp.path("prefix/a"), RemovalStatus::prefixUnresolved},
        {"missing/../users/me", tmp.path("users/me/a"), RemovalStatus::prefixUnresolved},
        {tmp.path("missing/../users/me/x"), tmp.path("users/me/x/a"), RemovalStatus::prefixUnresolved},
        {tmp.path("missing/../users/me/x"), tmp.path("users/me/a"), RemovalStatus::removed},
        {tmp.path("missing"), tmp.path("users/me/a"), RemovalStatus::removed},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    for (const auto& c : cases) {
        SCOPED_TRACE("prefix " + c.prefix + ", path " + c.path);
        tmp.write("prefix/a", "x");
        tmp.write("users/me/a", "x");
        tmp.write("users/me/x/a", "x");
        EXPECT_EQ(removeEntry(c.path, RemovalRoots{home, "", c.prefix}), c.status);
        EXPECT_EQ(pathExists(c.path), c.status != RemovalStatus::removed);
    }
    // The same through the roots the asking program takes from its environment.
    {
        ScopedEnv prefix("QX_INSTALL_PREFIX", "missing/../prefix");
        EXPECT_EQ(removeEntry(tmp.path("prefix/a"), RemovalRoots::current()),
                  RemovalStatus::prefixUnresolved);
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(pathExists(tmp.path("prefix/a")));
}

TEST(UninstallPlatform, TheRemoverTakesLinksAsLinksAndDeepTreesWhole) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    tmp.write("outside/keep.txt", "x");
    tmp.write("outside/dir/keep.txt", "x");
    const std::string product = tmp.path("prefix/Tessaly2");
    tmp.write("prefix/Tessaly2/a/b/c.txt", "x");
    std::filesystem::create_directory_symlink(tmp.path("outside"), product + "/a/to-outside");
    std::filesystem::create_directory_symlink(tmp.path("outside/dir"), product + "/dir-link");
    std::filesystem::create_symlink(tmp.path("outside/keep.txt"), product + "/a/b/file-link");
    std::filesystem::create_symlink(tmp.path("nowhere"), product + "/dangling");
    std::filesystem::create_hard_link(tmp.path("outside/keep.txt"), product + "/hard");
    ::mkfifo((product + "/fifo").c_str(), 0600);
    // Deeper than the system can name by path, and than the folders the remover holds open.
    const int depth = 300;
    ASSERT_EQ(makeChain(product + "/a", depth, std::string(40, 'd')), depth);
    EXPECT_EQ(place.remove(product), RemovalStatus::removed);
    EXPECT_FALSE(pathExists(product));
    EXPECT_TRUE(pathExists(tmp.path("outside/keep.txt")));
    EXPECT_TRUE(pathExists(tmp.path("outside/dir/keep.txt")));
    EXPECT_TRUE(pathExists(tmp.path("prefix")));

    // A product folder that is itself a link goes as a link.
    std::filesystem::create_directory_symlink(tmp.path("outside"), product);
    EXPECT_EQ(place.remove(product), RemovalStatus::removed);
    EXPECT_FALSE(pathExists(product));
    EXPECT_TRUE(pathExists(tmp.path("outside/keep.txt")));
    // A link that leads nowhere counts as nothing there.
    std::filesystem::create_symlink(tmp.path("nowhere"), product);
    EXPECT_EQ(place.remove(product), RemovalStatus::removed);
    EXPECT_TRUE(pathExists(product));
}

namespace {

// Removes "<home>/Music/Instruments/Tessaly2" again and again while another thread exchanges the
// Instruments folder with a link to an outside folder that holds a "Tessaly2" of its own. Answers
// how often the real one went; fails the test when the outside one is touched.
int removeWhileSwapping(const RemovalPlace& place, int runs) {
    const ServicesTempDir& tmp = place.tmp;
    const std::string folder = tmp.path("users/me/Music/Instruments");
    const std::string link = tmp.path("users/me/Music/swap");
    tmp.write("outside/Tessaly2/secret", "x");
    tmp.write("users/me/Music/Instruments/Tessaly2/piano", "x");
    std::filesystem::create_directory_symlink(tmp.path("outside"), link);
    const int real = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int removed = 0;
    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop.load())
                ::syscall(SYS_renameat2, AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        });
        place.remove(folder + "/Tessaly2");
        stop = true;
        swapper.join();
        EXPECT_TRUE(pathExists(tmp.path("outside/Tessaly2/secret"))) << "run " << run;
        if (std::filesystem::is_symlink(folder))
            ::syscall(SYS_renameat2, AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        // The real folder is refilled through its descriptor, never through a path that may lead out.
        if (::mkdirat(real, "Tessaly2", 0755) == 0) ++removed;
    }
    ::close(real);
    return removed;
}

// Makes openat2 unknown to this process, as on kernels before it.
bool withoutOpenat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

TEST(UninstallPlatform, AFolderSwappedForALinkLeadsTheRemoverNowhere) {
    RemovalPlace place;
    EXPECT_GT(removeWhileSwapping(place, 100), 0);
}

// The same without openat2: the folder is then opened one name at a time. The filter that hides
// openat2 stays with the process, so the case runs in a child of its own.
TEST(UninstallPlatform, WithoutOpenat2TheRemoverWalksFolderByFolder) {
    // Made here, so that it is cleared here: the child ends without running destructors.
    RemovalPlace place;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!withoutOpenat2()) std::_Exit(2);
        const int removed = removeWhileSwapping(place, 100);
        place.tmp.write("prefix/Tessaly2/a/b", "x");
        std::filesystem::create_directory_symlink(place.tmp.path("outside"),
                                                  place.tmp.path("prefix/Tessaly2/out"));
        const bool whole = place.remove(place.tmp.path("prefix/Tessaly2")) == RemovalStatus::removed &&
                           !pathExists(place.tmp.path("prefix/Tessaly2"));
        const bool kept = pathExists(place.tmp.path("outside/Tessaly2/secret"));
        std::_Exit(removed > 0 && whole && kept && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this system does not let a process filter its calls";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Builds "<top>/d/d/.../d" (levels deep) with a file in each folder.
void makeTree(const ServicesTempDir& tmp, const std::string& top, int levels) {
    std::string rel = top;
    for (int level = 0; level < levels; ++level) {
        rel += "/d";
        tmp.write(rel + "/f", "x");
    }
}

} // namespace

// Folders inside the tree exchanged for links to an outside folder while the tree goes, near the
// top and beyond the folders the remover holds open (found again through ".."), lead it nowhere.
TEST(UninstallPlatform, FoldersSwappedInsideTheTreeWhileItGoesLeadNowhere) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    tmp.write("outside/deep/keep", "x");
    tmp.write("outside/deep/sub/keep", "x");
    const std::string product = tmp.path("prefix/Tessaly2");
    for (const int swapped : {1, 3, 36}) {
        SCOPED_TRACE("swapped at depth " + std::to_string(swapped));
        int whole = 0;
        for (int run = 0; run < 10; ++run) {
            std::filesystem::remove_all(product);
            makeTree(tmp, "prefix/Tessaly2", swapped + 3);
            std::string holder = product;
            for (int level = 1; level < swapped; ++level) holder += "/d";
            const std::string folder = holder + "/d";
            const std::string link = holder + "/l";
            std::filesystem::create_directory_symlink(tmp.path("outside/deep"), link);
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                while (!stop.load())
                    ::syscall(SYS_renameat2, AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(),
                              RENAME_EXCHANGE);
            });
            const RemovalStatus status = place.remove(product);
            stop = true;
            swapper.join();
            EXPECT_TRUE(status == RemovalStatus::removed || status == RemovalStatus::failed);
            EXPECT_TRUE(pathExists(tmp.path("outside/deep/keep"))) << "run " << run;
            EXPECT_TRUE(pathExists(tmp.path("outside/deep/sub/keep"))) << "run " << run;
            whole += status == RemovalStatus::removed && !pathExists(product);
        }
        std::filesystem::remove_all(product);
        EXPECT_GT(whole, 0); // the race did not keep every removal from finishing
    }
}

// A folder mounted inside the tree shows what belongs elsewhere (a bind mount of an outside folder,
// another file system): it is not entered, and the removal says it could not finish.
TEST(UninstallPlatform, TheRemoverStopsAtMountPoints) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    const std::string product = tmp.path("prefix/Tessaly2");
    bool ran = false;
    const bool passed = inMountNamespace(
        [&] {
            tmp.write("outside/keep", "x");
            tmp.write("users/me/keep", "x");
            tmp.write("prefix/Tessaly2/a/file", "x");
            tmp.mkdir("prefix/Tessaly2/a/bound");
            tmp.mkdir("prefix/Tessaly2/b/memory");
            tmp.mkdir("prefix/Tessaly2/c/home");
            const std::string memory = product + "/b/memory";
            if (::mount(tmp.path("outside").c_str(), (product + "/a/bound").c_str(), nullptr, MS_BIND,
                        nullptr) != 0 ||
                ::mount("tmpfs", memory.c_str(), "tmpfs", 0, "size=1m") != 0 ||
                ::mount(tmp.path("users/me").c_str(), (product + "/c/home").c_str(), nullptr, MS_BIND,
                        nullptr) != 0)
                std::_Exit(2);
            tmp.write("prefix/Tessaly2/b/memory/keep", "x");
            EXPECT_EQ(place.remove(product), RemovalStatus::failed);
            EXPECT_TRUE(pathExists(tmp.path("outside/keep")));
            EXPECT_TRUE(pathExists(memory + "/keep"));
            EXPECT_TRUE(pathExists(tmp.path("users/me/keep")));
            EXPECT_FALSE(pathExists(product + "/a/file"));
            // The product's folder itself mounted over: nothing of what it shows goes.
            tmp.mkdir("prefix/Tessaly2x");
            if (::mount(tmp.path("outside").c_str(), tmp.path("prefix/Tessaly2x").c_str(), nullptr, MS_BIND,
                        nullptr) != 0)
                std::_Exit(2);
            EXPECT_EQ(place.remove(tmp.path("prefix/Tessaly2x")), RemovalStatus::failed);
            EXPECT_TRUE(pathExists(tmp.path("outside/keep")));
            return true;
        },
        &ran);
    if (!ran) GTEST_SKIP() << "this system does not let the test make mounts";
    EXPECT_TRUE(passed);
    EXPECT_TRUE(pathExists(tmp.path("outside/keep")));
}

// Folders it may not enter or empty (another user's, read-only) end the removal as failed, after
// everything else went; nothing is tried twice.
TEST(UninstallPlatform, FoldersItMayNotEmptyMakeTheRemovalFail) {
    const int result = exitAsAnotherUser([] {
        bool ok = true;
        RemovalPlace place;
        const ServicesTempDir& tmp = place.tmp;
        if (tmp.path().empty()) std::_Exit(2);
        const std::string product = tmp.path("prefix/Tessaly2");
        for (const char* file : {"open/f", "locked/f", "readonly/f", "open/deeper/f", "unlisted/f"})
            tmp.write(std::string("prefix/Tessaly2/") + file, "x");
        ::chmod((product + "/locked").c_str(), 0);
        ::chmod((product + "/readonly").c_str(), 0500);
        ::chmod((product + "/unlisted").c_str(), 0300);
        ok = place.remove(product) == RemovalStatus::failed && pathExists(product) &&
             !pathExists(product + "/open");
        ::chmod((product + "/readonly").c_str(), 0700);
        ok = ok && pathExists(product + "/readonly/f") && pathExists(product + "/locked") &&
             pathExists(product + "/unlisted");
        ::chmod((product + "/locked").c_str(), 0700);
        ::chmod((product + "/unlisted").c_str(), 0700);
        ok = ok && pathExists(product + "/locked/f");
        // Nothing left in the way: it goes.
        ok = ok && place.remove(product) == RemovalStatus::removed && !pathExists(product);
        return ok;
    });
    ASSERT_NE(result, -1);
    if (result == 2) GTEST_SKIP() << "this system does not let the test change its user";
    EXPECT_EQ(result, 0);
}

// Whatever the product's folder is, it goes as itself: a file, a fifo, a socket, a link to a file
// or a folder; what a link leads to stays.
TEST(UninstallPlatform, AProductFolderThatIsNoFolderGoesAsItself) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    tmp.write("outside/keep", "x");
    const std::string product = tmp.path("prefix/Tessaly2");
    const std::function<bool()> makers[] = {
        [&] {
            tmp.write("prefix/Tessaly2", "x");
            return true;
        },
        [&] { return ::mkfifo(product.c_str(), 0600) == 0; },
        [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (fd < 0 || product.size() >= sizeof address.sun_path) return false;
            std::memcpy(address.sun_path, product.c_str(), product.size() + 1);
            const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        },
        [&] { return ::symlink(tmp.path("outside/keep").c_str(), product.c_str()) == 0; },
        [&] { return ::symlink(tmp.path("outside").c_str(), product.c_str()) == 0; },
        [&] { return ::symlink("outside", product.c_str()) == 0; }, // relative, leads nowhere from here
    };
    for (size_t kind = 0; kind < std::size(makers); ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const bool dangling = kind + 1 == std::size(makers);
        ASSERT_TRUE(makers[kind]());
        EXPECT_EQ(place.remove(product, RemovalMode::folderWithoutVisibleEntries),
                  dangling ? RemovalStatus::removed : RemovalStatus::kept);
        EXPECT_EQ(place.remove(product), RemovalStatus::removed);
        EXPECT_EQ(pathExists(product), dangling); // a link to nothing counts as nothing there
        std::filesystem::remove(product);
        EXPECT_TRUE(pathExists(tmp.path("outside/keep")));
    }
}

// No descriptor stays open after a removal, whatever came of it.
TEST(UninstallPlatform, TheRemoverLeavesNoDescriptorOpen) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openDescriptors();
    tmp.write("outside/Tessaly2/x", "x");
    std::filesystem::create_directory_symlink(tmp.path("outside"), tmp.path("prefix/out"));
    for (int round = 0; round < 3; ++round) {
        makeTree(tmp, "prefix/Tessaly2", 70);
        tmp.write("prefix/hidden/.x", "x");
        tmp.write("prefix/visible/x", "x");
        EXPECT_EQ(place.remove(tmp.path("prefix/Tessaly2")), RemovalStatus::removed);
        EXPECT_EQ(place.remove(tmp.path("prefix/out/Tessaly2")), RemovalStatus::outside);
        EXPECT_EQ(place.remove(tmp.path("users/me")), RemovalStatus::outside);
        EXPECT_EQ(place.remove(tmp.path("prefix/visible"), RemovalMode::folderWithoutVisibleEntries),
                  RemovalStatus::kept);
        EXPECT_EQ(place.remove(tmp.path("prefix/hidden"), RemovalMode::folderWithoutVisibleEntries),
                  RemovalStatus::removed);
        EXPECT_EQ(removeEntry(tmp.path("prefix/x"), RemovalRoots{"/", "", tmp.path("prefix")}),
                  RemovalStatus::homeIsRoot);
    }
    EXPECT_EQ(openDescriptors(), before);

    // A tree far deeper than the folders it holds open goes whole with few descriptors to spare.
    tmp.mkdir("prefix/Tessaly2");
    ASSERT_EQ(makeChain(tmp.path("prefix/Tessaly2"), 200, "d"), 200);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(openDescriptors()) + 40;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
        std::_Exit(place.remove(tmp.path("prefix/Tessaly2")) == RemovalStatus::removed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(pathExists(tmp.path("prefix/Tessaly2")));
}

TEST(UninstallPlatform, TheRemoverRefusesPathsTooLongToName) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    std::string longPath = tmp.path("prefix");
    while (longPath.size() <= PATH_MAX) longPath += "/" + std::string(200, 'p');
    EXPECT_EQ(place.remove(longPath), RemovalStatus::tooLong);
    EXPECT_EQ(place.remove(tmp.path("prefix/") + std::string(NAME_MAX + 1, 'n')), RemovalStatus::tooLong);
    EXPECT_EQ(place.remove(tmp.path("prefix/") + std::string(NAME_MAX + 1, 'n') + "/x"),
              RemovalStatus::tooLong);
    // A folder whose path is longer than the system names, below the root, is not reached.
    const int made = makeChain(tmp.path("prefix"), 120, std::string(40, 'q'));
    ASSERT_EQ(made, 120);
    std::string deep = tmp.path("prefix");
    for (int i = 0; i < made; ++i) deep += "/" + std::string(40, 'q');
    EXPECT_EQ(place.remove(deep + "/file"), RemovalStatus::tooLong);
    EXPECT_EQ(place.remove(tmp.path("prefix/") + std::string(40, 'q')), RemovalStatus::removed);
    EXPECT_FALSE(pathExists(tmp.path("prefix/") + std::string(40, 'q')));
}

TEST(UninstallPlatform, TheRemoverTakesAFolderOfHiddenEntriesOnlyWhenAskedForAnEmptyOne) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    const struct {
        std::vector<std::string> files;
        bool folder;
        RemovalStatus status;
    } cases[] = {
        {{}, true, RemovalStatus::removed},
        {{".hidden", ".cache/x"}, true, RemovalStatus::removed},
        {{".hidden", "visible"}, true, RemovalStatus::kept},
        {{}, false, RemovalStatus::kept},
    };
    const std::string folder = tmp.path("prefix/share/quorvix");
    for (const auto& c : cases) {
        std::filesystem::remove_all(tmp.path("prefix/share"));
        if (c.folder) tmp.mkdir("prefix/share/quorvix");
        for (const std::string& file : c.files) tmp.write("prefix/share/quorvix/" + file, "x");
        if (!c.folder) tmp.write("prefix/share/quorvix", "a file");
        EXPECT_EQ(place.remove(folder, RemovalMode::folderWithoutVisibleEntries), c.status);
        EXPECT_EQ(pathExists(folder), c.status != RemovalStatus::removed);
    }
    // A link to a folder is not a folder to empty.
    std::filesystem::remove_all(tmp.path("prefix/share"));
    tmp.mkdir("prefix/share");
    tmp.mkdir("prefix/empty");
    std::filesystem::create_directory_symlink(tmp.path("prefix/empty"), folder);
    EXPECT_EQ(place.remove(folder, RemovalMode::folderWithoutVisibleEntries), RemovalStatus::kept);
    EXPECT_TRUE(pathExists(tmp.path("prefix/empty")));
}

// A folder judged empty is judged on the listing that is removed: a visible name made meanwhile by
// another program is never removed with it.
TEST(UninstallPlatform, AFolderJudgedEmptyLosesNoNameMadeMeanwhile) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    const std::string folder = tmp.path("prefix/share/quorvix");
    int lost = 0;
    for (int run = 0; run < 100 && lost == 0; ++run) {
        tmp.mkdir("prefix/share/quorvix");
        for (int i = 0; i < 20; ++i) tmp.write("prefix/share/quorvix/.h" + std::to_string(i), "x");
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::atomic<bool> stop{false};
        std::thread maker([&] {
            while (!stop.load()) {
                const int file = ::openat(fd, "visible", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
                if (file < 0) continue;
                ::close(file);
                // Made here, so only this thread may take it away.
                if (::unlinkat(fd, "visible", 0) != 0) ++lost;
            }
        });
        const RemovalStatus status = place.remove(folder, RemovalMode::folderWithoutVisibleEntries);
        stop = true;
        maker.join();
        ::close(fd);
        EXPECT_TRUE(status == RemovalStatus::removed || status == RemovalStatus::kept ||
                    status == RemovalStatus::failed);
        std::filesystem::remove_all(folder);
    }
    EXPECT_EQ(lost, 0);
}

namespace {

// A program's own entries, for the tests of the helper's side; every resolution is recorded.
struct Resolution {
    std::string request;
    RemovalRoots roots;
};
std::vector<Resolution> resolutions;
std::string outsideEntry; // a place the resolver names whatever the roots say

std::variant<RemovalTarget, RemovalStatus> testEntries(std::string_view request, const RemovalRoots& roots) {
    resolutions.push_back({std::string(request), roots});
    if (request == "product") return RemovalTarget{roots.prefix + "/lib/Tessaly2", RemovalMode::tree};
    if (request == "lib")
        return RemovalTarget{roots.prefix + "/lib", RemovalMode::folderWithoutVisibleEntries};
    if (request == "elsewhere") return RemovalTarget{outsideEntry, RemovalMode::tree};
    if (request == "nothing") return RemovalStatus::removed;
    return RemovalStatus::refused;
}

int runHelper(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"Uninstall"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return runRemovalTool(static_cast<int>(argv.size()), argv.data(), testEntries);
}

} // namespace

// The helper that the rights road starts is asked for one of the program's entries by its name
// and answers by exit status. Whoever starts it chooses the arguments, so a request in any other
// form (paths, roots, more words) is refused whole, and never taken for a start of the window.
TEST(UninstallPlatform, TheRemovalHelperTakesOneEntrysNameAndRefusesAnythingElse) {
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    const std::string home = tmp.path("users/me");
    const std::string prefix = tmp.path("prefix");
    const std::string product = tmp.path("prefix/lib/Tessaly2");
    const std::string victim = tmp.path("prefix/victim");
    const std::string flag = kRemovalToolFlag;
    const int kNoRequest = -1;
    const int kRefused = static_cast<int>(RemovalStatus::refused);
    const struct {
        std::vector<std::string> args;
        int status;
        bool resolved; // the name reached the program's list
    } cases[] = {
        {{}, kNoRequest, false},
        {{"--tick", "all"}, kNoRequest, false},
        {{"product", flag}, kNoRequest, false},
        {{flag}, kRefused, false},
        {{flag, "product", "product"}, kRefused, false},
        {{flag, "product", "--"}, kRefused, false},
        {{flag, "tree", home, prefix, victim}, kRefused, false}, // the old form, with its own roots
        {{flag, "tree", victim, "", victim + "/deep"}, kRefused, false},
        {{flag, "tree", home, victim, victim + "/keep"}, kRefused, false},
        {{flag, ""}, kRefused, false},
        {{flag, victim}, kRefused, false},
        {{flag, "../product"}, kRefused, false},
        {{flag, "product/.."}, kRefused, false},
        {{flag, "product "}, kRefused, false},
        {{flag, "Product"}, kRefused, false},
        {{flag, "product\n"}, kRefused, false},
        {{flag, std::string(33, 'p')}, kRefused, false},
        {{flag, "victim"}, kRefused, true},
        {{flag, "-rf"}, kRefused, true},
        {{flag, "nothing"}, static_cast<int>(RemovalStatus::removed), true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        tmp.write("prefix/lib/Tessaly2/x", "x");
        tmp.write("prefix/victim/deep/x", "x");
        tmp.write("prefix/victim/keep/x", "x");
        resolutions.clear();
        EXPECT_EQ(runHelper(c.args), c.status);
        ASSERT_EQ(resolutions.size(), c.resolved ? 1u : 0u);
        EXPECT_TRUE(pathExists(product + "/x"));
        EXPECT_TRUE(pathExists(victim + "/deep/x"));
        EXPECT_TRUE(pathExists(victim + "/keep/x"));
    }
    for (int status = 0; status < kRemovalStatusCount; ++status)
        EXPECT_EQ(std::string(removalReason(static_cast<RemovalStatus>(status))).empty(), status == 0);

    // The name is resolved with the roots this process decides, whatever it is asked.
    resolutions.clear();
    ASSERT_EQ(runHelper({flag, "nothing"}), 0);
    const RemovalRoots decided = RemovalRoots::forThisProcess();
    ASSERT_EQ(resolutions.size(), 1u);
    EXPECT_EQ(resolutions[0].roots.home, decided.home);
    EXPECT_EQ(resolutions[0].roots.prefix, decided.prefix);
    EXPECT_EQ(resolutions[0].roots.preferences, decided.preferences);
    EXPECT_EQ(resolutions[0].roots.askingUser, decided.askingUser);
    EXPECT_EQ(removalToolArguments("Uninstall", "product"),
              (std::vector<std::string>{"Uninstall", flag, "product"}));

    // What a name stands for is removed as removeEntry judges it under the roots: a place the
    // program's list puts outside them goes no more than a path asked for directly.
    const RemovalRoots roots{home, "", prefix};
    outsideEntry = tmp.path("outside/Tessaly2");
    tmp.write("outside/Tessaly2/x", "x");
    EXPECT_EQ(removeRequested("elsewhere", roots, testEntries), RemovalStatus::outside);
    EXPECT_EQ(removeRequested("lib", roots, testEntries), RemovalStatus::kept);
    EXPECT_EQ(removeRequested("product", roots, nullptr), RemovalStatus::refused);
    EXPECT_TRUE(pathExists(product + "/x"));
    EXPECT_EQ(removeRequested("product", roots, testEntries), RemovalStatus::removed);
    EXPECT_FALSE(pathExists(product));
    EXPECT_TRUE(pathExists(tmp.path("outside/Tessaly2/x")));
}

// The roots a removal is asked with are absolute, so that the helper, started elsewhere, reads
// them as this process does; the home kept besides is that of the user who asked for the rights.
TEST(UninstallPlatform, TheCurrentRootsAreAbsoluteAndKeepTheAskingUsersHome) {
    ServicesTempDir tmp;
    tmp.mkdir("home");
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    RemovalRoots roots;
    {
        ScopedEnv home("HOME", "home/.");
        ScopedEnv prefix("QX_INSTALL_PREFIX", "p/../prefix");
        roots = RemovalRoots::current();
    }
    std::filesystem::current_path(cwd);
    EXPECT_EQ(roots.home, std::filesystem::canonical(tmp.path()).string() + "/home/.");
    EXPECT_EQ(roots.prefix, std::filesystem::canonical(tmp.path()).string() + "/p/../prefix");
    // Whoever runs the tests: no sudo or pkexec of their own counts.
    ScopedEnv noSudo("SUDO_UID", nullptr);
    ScopedEnv noPkexec("PKEXEC_UID", nullptr);
    const passwd* self = ::getpwuid(::getuid());
    ASSERT_TRUE(self);
    const std::string selfHome = self->pw_dir;
    EXPECT_EQ(RemovalRoots::current().passwordHome, selfHome);
    if (const passwd* nobody = ::getuid() == 0 ? ::getpwuid(65534) : nullptr) {
        const std::string nobodyHome = nobody->pw_dir;
        for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
            ScopedEnv asked(variable, "65534");
            EXPECT_EQ(RemovalRoots::current().passwordHome, nobodyHome) << variable;
        }
        for (const char* bad : {"", "x", "-1", "65534x", " 65534", "99999999999999999999"}) {
            ScopedEnv asked("SUDO_UID", bad);
            EXPECT_EQ(RemovalRoots::current().passwordHome, selfHome) << bad;
        }
    }
}

// The privileged side decides its roots without the environment, which belongs to whoever
// started it: the asking user's home from the password database (with the preferences and
// Documents at their default places in it) and the built-in install prefix. A word for the asking
// user that cannot be read, or two that disagree, leaves it without a home.
TEST(UninstallPlatform, ThePrivilegedSideDecidesItsRootsWithoutTheEnvironment) {
    ServicesTempDir tmp;
    const std::string victim = tmp.path("victim");
    std::vector<std::unique_ptr<ScopedEnv>> steering;
    for (const char* name :
         {"HOME", "QX_INSTALL_PREFIX", "QX_PREFS_DIR", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
        steering.push_back(std::make_unique<ScopedEnv>(name, victim.c_str()));
    auto expectDecided = [&](const RemovalRoots& roots, std::optional<uid_t> user) {
        EXPECT_EQ(roots.askingUser, user);
        std::string home;
        if (const passwd* pw = user ? ::getpwuid(*user) : nullptr) home = pw->pw_dir;
        EXPECT_EQ(roots.home, home);
        EXPECT_EQ(roots.passwordHome, home);
        EXPECT_EQ(roots.preferences, home.empty() ? "" : home + "/.config/quorvix");
        EXPECT_EQ(roots.documents, home.empty() ? "" : home + "/Documents");
        EXPECT_EQ(roots.prefix, builtInstallPrefix());
    };
    EXPECT_EQ(RemovalRoots::current().prefix, victim);
    if (::getuid() == 0) {
        const struct {
            const char* sudo;
            const char* pkexec;
            std::optional<uid_t> user;
        } cases[] = {
            {nullptr, nullptr, 0},         {"65534", nullptr, 65534},
            {nullptr, "65534", 65534},     {"65534", "65534", 65534},
            {"65534", "0", std::nullopt},  {"0", "65534", std::nullopt},
            {"x", nullptr, std::nullopt},  {"", nullptr, std::nullopt},
            {"-1", nullptr, std::nullopt}, {"65534x", nullptr, std::nullopt},
            {nullptr, " 0", std::nullopt},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("SUDO_UID ") + (c.sudo ? c.sudo : "unset") + ", PKEXEC_UID " +
                         (c.pkexec ? c.pkexec : "unset"));
            ScopedEnv sudo("SUDO_UID", c.sudo);
            ScopedEnv pkexec("PKEXEC_UID", c.pkexec);
            expectDecided(RemovalRoots::decided(), c.user);
            EXPECT_TRUE(isPrivilegedProcess());
            expectDecided(RemovalRoots::forThisProcess(), c.user);
        }
    }
    // Without privileges the environment counts: such a process removes nothing its user could not.
    const int result = exitAsAnotherUser([&] {
        const RemovalRoots roots = RemovalRoots::forThisProcess();
        return !isPrivilegedProcess() && roots.prefix == victim && roots.home == victim &&
               !roots.askingUser && RemovalRoots::decided().askingUser == ::getuid() &&
               RemovalRoots::decided().prefix == builtInstallPrefix();
    });
    ASSERT_NE(result, -1);
    if (result == 2) GTEST_SKIP() << "this system does not let the test change its user";
    EXPECT_EQ(result, 0);
}

// The privileged side reads the asking user's preferences: only a regular file that user owns,
// and a fifo in its place does not hold it up.
TEST(UninstallPlatform, PreferencesReadForAnotherUserAreOnlyThatUsersOwnFiles) {
    ServicesTempDir tmp;
    ScopedEnv prefs("QX_PREFS_DIR", tmp.path("prefs").c_str());
    ASSERT_TRUE(prefsSetAppValue("InstrumentsPath", PrefValue::makeText("/x/y"), "com.quorvix.Tessaly2"));
    const std::string file = tmp.path("prefs/com.quorvix.Tessaly2.plist");
    const uid_t self = ::getuid();
    auto read = [&](const std::string& path, std::optional<uid_t> owner) {
        std::optional<PrefValue> value = prefsCopyValueFromFile("InstrumentsPath", path, owner);
        return value && value->type == PrefValue::Type::text ? value->text : std::string("none");
    };
    EXPECT_EQ(read(file, std::nullopt), "/x/y");
    EXPECT_EQ(read(file, self), "/x/y");
    EXPECT_EQ(read(file, self + 1), "none");
    std::filesystem::create_symlink(file, tmp.path("link.plist"));
    EXPECT_EQ(read(tmp.path("link.plist"), self), "/x/y"); // the file it leads to is the user's own
    ASSERT_EQ(::mkfifo(tmp.path("fifo.plist").c_str(), 0600), 0);
    EXPECT_EQ(read(tmp.path("fifo.plist"), self), "none");
    EXPECT_EQ(read(tmp.path("fifo.plist"), std::nullopt), "none");
    EXPECT_EQ(read(tmp.path("missing.plist"), self), "none");
    EXPECT_EQ(read("", std::nullopt), "none");
    if (self == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_EQ(read(file, 65534), "/x/y");
        EXPECT_EQ(read(file, 0), "none");
    }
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
    {
        // The scripted road resolves with this process's environment, as the asking side sees it.
        ScopedEnv prefix("QX_INSTALL_PREFIX", "/opt/scripted");
        EXPECT_EQ(AuthorizationRemovalRoots(ref).prefix, "/opt/scripted");
        EXPECT_EQ(AuthorizationRemovalRoots(nullptr).prefix, "/opt/scripted");
    }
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

// As root the real road resolves a request in this process, but with the roots it decides: the
// environment that points elsewhere is not followed.
TEST(UninstallPlatform, AsRootTheRealRoadResolvesRequestsWithTheRootsItDecides) {
    if (::geteuid() != 0) GTEST_SKIP() << "the real road asks for a password unless run as root";
    RemovalPlace place;
    const ServicesTempDir& tmp = place.tmp;
    ScopedEnv home("HOME", place.roots.home.c_str());
    ScopedEnv prefix("QX_INSTALL_PREFIX", place.roots.prefix.c_str());
    ScopedEnv prefs("QX_PREFS_DIR", place.roots.home.c_str());
    tmp.write("prefix/lib/Tessaly2/x", "x");
    AuthorizationRef ref = nullptr;
    AuthorizationItem admin{kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights{1, &admin};
    ASSERT_EQ(AuthorizationCreate(&rights, nullptr, 19, &ref), errAuthorizationSuccess);
    RemovalStatus status = RemovalStatus::failed;
    resolutions.clear();
    EXPECT_EQ(AuthorizationRemoveWithPrivileges(ref, "nothing", testEntries, &status),
              errAuthorizationSuccess);
    EXPECT_EQ(status, RemovalStatus::removed);
    ASSERT_EQ(resolutions.size(), 1u);
    EXPECT_EQ(resolutions[0].roots.prefix, builtInstallPrefix());
    EXPECT_EQ(AuthorizationRemovalRoots(ref).prefix, builtInstallPrefix()); // the window looks there too
    EXPECT_EQ(AuthorizationRemovalRoots(ref).home, resolutions[0].roots.home);
    EXPECT_NE(resolutions[0].roots.home, place.roots.home);
    EXPECT_NE(resolutions[0].roots.preferences, place.roots.home);
    // A list that names a place outside the decided roots removes nothing there.
    outsideEntry = tmp.path("prefix/lib/Tessaly2");
    EXPECT_EQ(AuthorizationRemoveWithPrivileges(ref, "elsewhere", testEntries, &status),
              errAuthorizationSuccess);
    EXPECT_EQ(status, RemovalStatus::outside);
    EXPECT_EQ(AuthorizationRemoveWithPrivileges(ref, "../elsewhere", testEntries, &status),
              errAuthorizationSuccess);
    EXPECT_EQ(status, RemovalStatus::refused);
    EXPECT_TRUE(pathExists(tmp.path("prefix/lib/Tessaly2/x")));
    EXPECT_EQ(AuthorizationRemoveWithPrivileges(ref, nullptr, testEntries, &status),
              errAuthorizationInvalidPointer);
    EXPECT_EQ(AuthorizationRemoveWithPrivileges(ref, "nothing", nullptr, &status),
              errAuthorizationInvalidPointer);
    AuthorizationFree(ref, 0);
    EXPECT_EQ(AuthorizationRemoveWithPrivileges(nullptr, "nothing", testEntries, &status),
              errAuthorizationInvalidRef);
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
