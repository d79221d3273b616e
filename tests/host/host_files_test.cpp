// Files the host reads for a person: audio through libsndfile (checked against files sox made),
// MIDI files and event lists, and state files checked before an instance sees them.
#include "QxHostAudioFile.h"
#include "QxHostMidiFile.h"
#include "QxHostStateFile.h"
#include "QxHostText.h"
#include "ShellQuote.h"
#include "SysSafeFile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("qxhost-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

bool haveSox() {
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

} // namespace

TEST(HostAudioFile, ReadsWhatSoxWroteInEachContainer) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    for (const char* name : {"tone.wav", "tone.aiff", "tone.flac"}) {
        const std::string path = dir / name;
        // 0.1 s of a 441 Hz sine at half scale, two channels, 24-bit.
        const std::string command =
            "sox -n -r 44100 -b 24 -c 2 " + shellQuoted(path) + " synth 0.1 sine 441 vol 0.5 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
        QxHostAudio audio;
        std::string error;
        ASSERT_TRUE(QxHostAudioFile::read(path, audio, error)) << error;
        EXPECT_EQ(audio.sampleRate, 44100);
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.frames(), 4410);
        float peak = 0;
        for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
        EXPECT_NEAR(peak, 0.5f, 0.01f) << name;
        // Sample 25 of a 441 Hz sine at 44.1 kHz is a quarter period: the crest.
        EXPECT_NEAR(audio.samples[25 * 2], 0.5f, 0.01f) << name;
    }
}

TEST(HostAudioFile, WritesFloatAnd24BitThatSoxReadsBack) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    QxHostAudio audio;
    audio.sampleRate = 48000;
    audio.channels = 1;
    for (int i = 0; i < 4800; ++i)
        audio.samples.push_back(0.25f * float(std::sin(2 * M_PI * 1000.0 * i / 48000)));
    audio.samples[100] = 1.5f; // clips in 24-bit instead of wrapping round
    struct Case {
        const char* name;
        QxHostSampleFormat format;
        const char* encoding;
    } cases[] = {{"out.wav", QxHostSampleFormat::float32, "Floating Point PCM"},
                 {"out.aiff", QxHostSampleFormat::pcm24, "Signed Integer PCM"},
                 {"out.flac", QxHostSampleFormat::pcm24, "FLAC"}};
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(QxHostAudioFile::write(dir / c.name, audio, c.format, error)) << error;
        const std::string info = dir / (std::string(c.name) + ".txt");
        ASSERT_EQ(std::system(("sox --i " + shellQuoted(dir / c.name) + " > " + shellQuoted(info)).c_str()),
                  0);
        QxHostAudio back;
        ASSERT_TRUE(QxHostAudioFile::read(dir / c.name, back, error)) << error;
        ASSERT_EQ(back.frames(), 4800);
        EXPECT_EQ(back.sampleRate, 48000);
        EXPECT_NEAR(back.samples[12], audio.samples[12], 1e-6f) << c.name;
        const float limit = c.format == QxHostSampleFormat::float32 ? 1.5f : 1.0f;
        EXPECT_NEAR(back.samples[100], limit, 1e-5f) << c.name;
    }
}

TEST(HostAudioFile, RefusesBadInputWithAMessage) {
    TempDir dir;
    QxHostAudio audio;
    std::string error;
    EXPECT_FALSE(QxHostAudioFile::read(dir / "missing.wav", audio, error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos);

    const std::string junk = dir / "junk.wav";
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("RIFF this is not a wave file at all", f);
    std::fclose(f);
    error.clear();
    EXPECT_FALSE(QxHostAudioFile::read(junk, audio, error));
    EXPECT_FALSE(error.empty());

    audio.channels = 1;
    audio.samples = {0.f, 0.1f};
    error.clear();
    EXPECT_FALSE(QxHostAudioFile::write(dir / "out.flac", audio, QxHostSampleFormat::float32, error));
    EXPECT_NE(error.find("FLAC"), std::string::npos);
    EXPECT_FALSE(QxHostAudioFile::write(dir / "out.mp3", audio, QxHostSampleFormat::pcm24, error));
}

namespace {

void appendVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = value & 0x7f;
        value >>= 7;
    } while (value);
    while (n-- > 0) out.push_back(uint8_t(bytes[n] | (n > 0 ? 0x80 : 0)));
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> smf(uint16_t format, uint16_t division,
                         const std::vector<std::vector<uint8_t>>& tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    appendBigEndian(out, 6, 4);
    appendBigEndian(out, format, 2);
    appendBigEndian(out, uint32_t(tracks.size()), 2);
    appendBigEndian(out, division, 2);
    for (const auto& track : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        appendBigEndian(out, uint32_t(track.size()), 4);
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

} // namespace

TEST(HostMidiFile, ReadsTwoTracksWithRunningStatusMetaAndSysex) {
    std::vector<uint8_t> first;
    appendVarLen(first, 0);
    first.insert(first.end(), {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}); // tempo meta: skipped
    appendVarLen(first, 480);
    first.insert(first.end(), {0x90, 60, 100}); // beat 1
    appendVarLen(first, 240);
    first.insert(first.end(), {62, 90}); // running status, beat 1.5
    appendVarLen(first, 0);
    first.insert(first.end(), {0xf0, 0x02, 0x7e, 0xf7}); // sysex: skipped, ends running status
    appendVarLen(first, 0x3fff);                         // a two-byte delta
    first.insert(first.end(), {0xc1, 5});
    appendVarLen(first, 0);
    first.insert(first.end(), {0xff, 0x2f, 0x00});
    std::vector<uint8_t> second;
    appendVarLen(second, 720);
    second.insert(second.end(), {0xb0, 7, 64}); // beat 1.5, after the first track's event there
    const auto bytes = smf(1, 480, {first, second});

    std::vector<QxHostMidiEvent> events;
    std::string error;
    ASSERT_TRUE(QxHostMidiFile::parseSmf(bytes.data(), bytes.size(), events, error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_DOUBLE_EQ(events[0].beat, 1.0);
    EXPECT_EQ(events[0].data[1], 60);
    EXPECT_DOUBLE_EQ(events[1].beat, 1.5);
    EXPECT_EQ(events[1].data[0], 0x90);
    EXPECT_EQ(events[1].data[1], 62);
    EXPECT_EQ(events[2].data[0], 0xb0);
    EXPECT_DOUBLE_EQ(events[3].beat, 1.5 + 0x3fff / 480.0);
    EXPECT_EQ(events[3].length, 2);
    EXPECT_EQ(events[3].data[1], 5);
}

TEST(HostMidiFile, RefusesEveryTruncationAndUnsupportedTiming) {
    std::vector<uint8_t> track;
    appendVarLen(track, 10);
    track.insert(track.end(), {0x90, 60, 100, 0x00, 0xff, 0x2f, 0x00});
    const auto good = smf(0, 96, {track});
    std::vector<QxHostMidiEvent> events;
    std::string error;
    ASSERT_TRUE(QxHostMidiFile::parseSmf(good.data(), good.size(), events, error)) << error;
    // Every shorter prefix is refused without reading past it (ASan watches the copies).
    for (size_t n = 0; n < good.size() - 4; ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(QxHostMidiFile::parseSmf(cut.data(), cut.size(), events, error)) << n;
    }
    const auto smpte = smf(0, 0xe728, {track});
    EXPECT_FALSE(QxHostMidiFile::parseSmf(smpte.data(), smpte.size(), events, error));
    EXPECT_NE(error.find("SMPTE"), std::string::npos);
    const auto format2 = smf(2, 96, {track});
    EXPECT_FALSE(QxHostMidiFile::parseSmf(format2.data(), format2.size(), events, error));
    std::vector<uint8_t> noStatus;
    appendVarLen(noStatus, 0);
    noStatus.insert(noStatus.end(), {60, 100});
    const auto orphan = smf(0, 96, {noStatus});
    EXPECT_FALSE(QxHostMidiFile::parseSmf(orphan.data(), orphan.size(), events, error));
}

TEST(HostMidiFile, EventListParsesAndNamesTheBadLine) {
    std::vector<QxHostMidiEvent> events;
    std::string error;
    ASSERT_TRUE(
        QxHostMidiFile::parseList("# notes\n2 0x80 60 0\n0.5 144 60 100  # on\n\n1 0xC0 3\n", events, error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_DOUBLE_EQ(events[0].beat, 0.5);
    EXPECT_EQ(events[1].length, 2);
    EXPECT_EQ(events[2].data[0], 0x80);

    const struct {
        const char* text;
        const char* expect;
    } bad[] = {{"x 0x90 1 2", "line 1"},      {"1 0x90 60", "line 1"}, {"0 0x90 1 2\n1 0xF8", "line 2"},
               {"1 0x90 200 1", "data byte"}, {"-1 0x90 1 1", "beat"}, {"1 300 1 1", "byte"}};
    for (const auto& b : bad) {
        error.clear();
        EXPECT_FALSE(QxHostMidiFile::parseList(b.text, events, error)) << b.text;
        EXPECT_NE(error.find(b.expect), std::string::npos) << b.text << " -> " << error;
    }
}

namespace {

// A state as the plug-in writes it, built here with zlib: header, word 5 = plain byte count,
// then the deflated body.
std::vector<uint8_t> makeState(int32_t productId, uint32_t presetVersion = 24) {
    std::vector<int32_t> body = {5, 24, 0, productId, 1, 2, 3, 4, 5, 6, 7};
    const uLong plainBytes = uLong(body.size() * 4);
    std::vector<uint8_t> packed(compressBound(plainBytes));
    uLongf packedBytes = packed.size();
    compress2(packed.data(), &packedBytes, reinterpret_cast<const Bytef*>(body.data()), plainBytes, 9);
    const uint32_t sizeWords = 7 + uint32_t(packedBytes / 4);
    std::vector<uint8_t> out(size_t(sizeWords) * 4, 0);
    const float tempo = 128, rate = 48000;
    const uint32_t header[6] = {sizeWords, presetVersion, 0, 0, 26453980, uint32_t(plainBytes)};
    std::memcpy(out.data(), header, sizeof header);
    std::memcpy(out.data() + 8, &tempo, 4);
    std::memcpy(out.data() + 12, &rate, 4);
    std::memcpy(out.data() + 24, packed.data(), packedBytes);
    return out;
}

} // namespace

TEST(HostStateFile, ReadsTheHeaderAndRefusesNoStateAndNewerVersions) {
    const auto good = makeState(554534);
    QxHostStateInfo info;
    std::string error;
    ASSERT_TRUE(QxHostStateFile::inspect(good.data(), good.size(), info, error)) << error;
    EXPECT_TRUE(info.compressed);
    EXPECT_EQ(info.presetVersion, 24u);
    EXPECT_FLOAT_EQ(info.tempo, 128.f);
    EXPECT_FLOAT_EQ(info.sampleRate, 48000.f);

    auto newer = makeState(554534, 25);
    EXPECT_FALSE(QxHostStateFile::inspect(newer.data(), newer.size(), info, error));
    EXPECT_NE(error.find("newer version (preset version 25"), std::string::npos) << error;
    auto badMagic = good;
    badMagic[17] ^= 0x40;
    EXPECT_FALSE(QxHostStateFile::inspect(badMagic.data(), badMagic.size(), info, error));
    EXPECT_NE(error.find("not a state"), std::string::npos) << error;
    // The body (product, compression, length) is the plug-in's to judge; the header is read
    // without reading past the data.
    for (size_t n = 0; n < 20; n += 3)
        EXPECT_FALSE(QxHostStateFile::inspect(good.data(), n, info, error)) << n;
    const auto other = makeState(1234);
    EXPECT_TRUE(QxHostStateFile::inspect(other.data(), other.size(), info, error)) << error;
}

namespace {

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The one place files are written: whole or not at all, through a link to its file, with the
// mode of the file it replaces; a writer that fails leaves the old file and nothing else.
TEST(HostSafeFile, WritesWholeOrLeavesTheOldFile) {
    TempDir dir;
    const std::string file = dir / "state.qxt2";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("state.qxt2", dir / "link.qxt2");
    auto writer = [](const std::string& text, bool fails) {
        return [text, fails](int fd, std::string& why) {
            if (!qxsys::SysSafeFile::writeAll(fd, text.data(), text.size(), why)) return false;
            if (fails) why = "the writer gave up";
            return !fails;
        };
    };
    std::string error;
    const struct {
        const char* name;
        std::string path;
        bool fails;
        std::string expected; // of state.qxt2 afterwards
    } cases[] = {
        {"a writer that fails half way", file, true, "old"},
        {"a whole write", file, false, "new 1"},
        {"through the link", dir / "link.qxt2", false, "new 2"},
        {"through the link, failing", dir / "link.qxt2", true, "new 2"},
    };
    for (const auto& c : cases) {
        // a failing writer gives up after many bytes
        const std::string text = c.fails ? std::string(100000, 'x') : c.expected;
        const bool ok = qxsys::SysSafeFile::write(c.path, writer(text, c.fails), error);
        EXPECT_EQ(ok, !c.fails) << c.name << ": " << error;
        if (c.fails) {
            EXPECT_EQ(error, "cannot write '" + c.path + "': the writer gave up") << c.name;
        }
        EXPECT_EQ(contentOf(file), c.expected) << c.name;
        EXPECT_TRUE(fs::is_symlink(dir / "link.qxt2")) << c.name;
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << c.name;
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"link.qxt2", "state.qxt2"})) << c.name;
    }
    // a new file beside them; a folder is refused, a missing folder named; a device is written, not replaced
    ASSERT_TRUE(qxsys::SysSafeFile::write(dir / "new.qxt2", writer("fresh", false), error)) << error;
    EXPECT_EQ(contentOf(dir / "new.qxt2"), "fresh");
    fs::create_directory(dir / "folder.qxt2");
    EXPECT_FALSE(qxsys::SysSafeFile::write(dir / "folder.qxt2", writer("x", false), error));
    EXPECT_EQ(error, "cannot write '" + dir / "folder.qxt2" + "': it is a folder");
    EXPECT_FALSE(qxsys::SysSafeFile::write(dir / "none/x.qxt2", writer("x", false), error));
    EXPECT_EQ(error,
              "cannot write '" + dir / "none/x.qxt2" + "': its folder '" + dir / "none" + "' does not exist");
    EXPECT_TRUE(qxsys::SysSafeFile::write("/dev/null", writer("x", false), error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(namesIn(dir.path),
              (std::vector<std::string>{"folder.qxt2", "link.qxt2", "new.qxt2", "state.qxt2"}));

    // one file by device and inode, however it is named
    fs::create_hard_link(file, dir / "hard.qxt2");
    EXPECT_TRUE(qxsys::SysSafeFile::sameFile(file, dir / "link.qxt2"));
    EXPECT_TRUE(qxsys::SysSafeFile::sameFile(file, dir / "hard.qxt2"));
    EXPECT_TRUE(qxsys::SysSafeFile::sameFile(file, dir / "folder.qxt2/../state.qxt2"));
    EXPECT_FALSE(qxsys::SysSafeFile::sameFile(file, dir / "new.qxt2"));
    EXPECT_FALSE(qxsys::SysSafeFile::sameFile(file, dir / "missing.qxt2"));
    EXPECT_FALSE(qxsys::SysSafeFile::sameFile(dir / "missing.qxt2", dir / "missing.qxt2"));
}

// A temporary's name fits whatever legal name the destination has, and a write removes the
// temporaries its destination's earlier writers left when they were killed, not those of a
// writer still running.
TEST(HostSafeFile, TemporariesFitTheNameAndOnlyStaleOnesGo) {
    TempDir dir;
    std::string error;
    for (const size_t length : {size_t(240), size_t(255)}) {
        const std::string name = std::string(length - 5, 'n') + ".qxt2";
        ASSERT_TRUE(qxsys::SysSafeFile::writeBytes(dir / name, "long", 4, error)) << length << ": " << error;
        EXPECT_EQ(contentOf(dir / name), "long");
        fs::remove(dir / name);
    }
    EXPECT_FALSE(qxsys::SysSafeFile::writeBytes(dir / (std::string(256, 'n')), "x", 1, error));
    EXPECT_EQ(error, "cannot write '" + dir / std::string(256, 'n') + "': File name too long");

    // a process number no process has (above the largest the system hands out) and this one's
    const std::string gone = ".out.wav.tmp-2147483646-0",
                      running = ".out.wav.tmp-" + std::to_string(getpid()) + "-7";
    const std::string other = ".other.wav.tmp-2147483646-0", unlike = ".out.wav.tmp-2147483646-0-copy";
    for (const auto& name : {gone, running, other, unlike}) std::ofstream(dir / name) << "left";
    ASSERT_TRUE(qxsys::SysSafeFile::writeBytes(dir / "out.wav", "new", 3, error)) << error;
    std::vector<std::string> kept = {running, unlike, other, "out.wav"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(dir.path), kept);
}

namespace {

constexpr uid_t kOther = 4002, kThird = 4003;

// `body` in a child process as `user` (with `group` as its only group); its verdict, or false
// when the child could not become the user.
bool asUser(uid_t user, gid_t group, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {group};
        if (setgroups(1, groups) != 0 || setresgid(group, group, group) != 0 ||
            setresuid(user, user, user) != 0)
            _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void own(const std::string& path, uid_t user, gid_t group) {
    ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

struct stat infoOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

} // namespace

// Links and files in a folder everyone may write with the sticky bit, as the kernel treats them
// when it follows links (fs.protected_symlinks) and opens files (fs.protected_regular), root
// included: the writer resolved links itself and renamed onto their targets, so root wrote through
// a link another user planted in /tmp and replaced another user's file in its own 1777 folder.
TEST(HostSafeFile, SharedFoldersFollowTheKernelsRules) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files";
    TempDir dir;
    struct Case {
        const char* name;
        uid_t folderOwner;
        bool sticky;
        const char* entry; // "link" (to the victim) or "file"
        uid_t entryOwner;
        uid_t writer;        // 0: root
        const char* refusal; // nullptr: written
    } cases[] = {
        {"another user's link in root's sticky folder", 0, true, "link", kOther, 0, "it is not followed"},
        {"another user's link, an ordinary user writes", 0, true, "link", kThird, kOther,
         "it is not followed"},
        {"the folder owner's link", kThird, true, "link", kThird, 0, nullptr},
        {"the writer's own link", 0, true, "link", kOther, kOther, nullptr},
        {"another user's link in a folder without the sticky bit", 0, false, "link", kOther, 0, nullptr},
        {"another user's file in root's sticky folder", 0, true, "file", kOther, 0,
         "belongs to another user"},
        {"another user's file in a third user's sticky folder", kThird, true, "file", kOther, 0,
         "belongs to another user"},
        {"the folder owner's file", kThird, true, "file", kThird, 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = dir / ("shared" + std::to_string(n)), out = folder + "/out.qxt2";
        // the file a link leads to, in a folder of the writer's own
        const std::string home = dir / ("home" + std::to_string(n++)), victim = home + "/victim.qxt2";
        fs::create_directory(home);
        own(home, c.writer, c.writer);
        fs::create_directory(folder);
        chmod(folder.c_str(), c.sticky ? 01777 : 0777);
        own(folder, c.folderOwner, c.folderOwner);
        std::ofstream(victim) << "precious";
        own(victim, c.writer, c.writer);
        if (std::string(c.entry) == "link")
            fs::create_symlink(victim, out);
        else
            std::ofstream(out) << "precious";
        own(out, c.entryOwner, c.entryOwner);
        const std::string target = std::string(c.entry) == "link" ? victim : out;
        std::string error;
        const bool written = asUser(c.writer, c.writer, [&] {
            if (qxsys::SysSafeFile::writeBytes(out, "new", 3, error)) return true;
            return error.find(c.refusal ? c.refusal : "\1") != std::string::npos &&
                   error.find('\n') == std::string::npos;
        });
        EXPECT_TRUE(written) << c.name;
        EXPECT_EQ(contentOf(target), c.refusal ? "precious" : "new") << c.name;
        EXPECT_EQ(infoOf(target).st_uid, std::string(c.entry) == "link" ? c.writer : c.entryOwner) << c.name;
    }
}

// A link planted again and again while saves run never redirects one: the old writer checked the
// name, then looked it up again to rename onto the link's target.
TEST(HostSafeFile, ALinkPlantedDuringTheSaveNeverRedirectsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant as another user";
    TempDir dir;
    const std::string shared = dir / "shared", victim = dir / "victim.qxt2", out = shared + "/out.qxt2";
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    chmod(dir.path.c_str(), 0755);
    std::ofstream(victim) << "precious";
    const pid_t planter = fork();
    if (planter == 0) {
        if (setresgid(kOther, kOther, kOther) != 0 || setresuid(kOther, kOther, kOther) != 0) _exit(3);
        // a link made aside and swapped in whole, then taken away: the save meets either
        const std::string aside = shared + "/.aside";
        for (;;) {
            unlink(aside.c_str());
            if (symlink(victim.c_str(), aside.c_str()) == 0) rename(aside.c_str(), out.c_str());
            usleep(500);
            unlink(out.c_str());
            usleep(100);
        }
    }
    int written = 0, refused = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        std::string error;
        if (qxsys::SysSafeFile::writeBytes(out, "new", 3, error))
            ++written;
        else
            ++refused;
        // the name free again for the planter, whom root's file in a sticky folder would stop
        unlink(out.c_str());
    }
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);
    EXPECT_EQ(contentOf(victim), "precious") << written << " written, " << refused << " refused";
    EXPECT_GT(written + refused, 0);
}

// A rename would have given another user's file to the writer (owner and group), dropped its
// attributes and split its hard links; such a file gets the content written into it instead.
TEST(HostSafeFile, ReplacedFilesKeepOwnerAttributesAndLinks) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files";
    TempDir dir;
    constexpr gid_t kGroup = 4100;
    struct Case {
        const char* name;
        uid_t writer;
        bool hardLink, attribute;
    } cases[] = {
        {"an ordinary user in a shared group", kOther, false, false},
        {"an ordinary user, with a hard link and an attribute", kOther, true, true},
        {"root, with a hard link", 0, true, false},
        {"root, with an attribute", 0, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = dir / ("group" + std::to_string(n++)), file = folder + "/s.qxt2";
        fs::create_directory(folder);
        chmod(folder.c_str(), 0775);
        own(folder, kThird, kGroup);
        std::ofstream(file) << "old";
        chmod(file.c_str(), 0664);
        own(file, kThird, kGroup);
        if (c.hardLink) fs::create_hard_link(file, folder + "/other-name.qxt2");
        bool attributes = c.attribute && setxattr(file.c_str(), "user.kept", "yes", 3, 0) == 0;
        std::string error;
        EXPECT_TRUE(asUser(c.writer, kGroup, [&] {
            return qxsys::SysSafeFile::writeBytes(file, "new", 3, error);
        })) << c.name;
        const struct stat st = infoOf(file);
        EXPECT_EQ(contentOf(file), "new") << c.name;
        EXPECT_EQ(st.st_uid, kThird) << c.name;
        EXPECT_EQ(st.st_gid, kGroup) << c.name;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << c.name;
        if (c.hardLink) EXPECT_EQ(contentOf(folder + "/other-name.qxt2"), "new") << c.name;
        char value[8] = {};
        if (attributes) EXPECT_EQ(getxattr(file.c_str(), "user.kept", value, sizeof value), 3) << c.name;
        EXPECT_EQ(namesIn(folder).size(), c.hardLink ? 2u : 1u) << c.name;
    }
}

// Pipes, FIFOs and devices are opened and written where they are: "/dev/stdout" through
// /proc/self/fd (whose link reads "pipe:[N]") failed as a missing file, and a FIFO nobody reads
// held the writer for ever.
TEST(HostSafeFile, PipesAndDevicesAreWrittenInPlace) {
    TempDir dir;
    std::string error;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string through = "/proc/self/fd/" + std::to_string(ends[1]);
    ASSERT_TRUE(qxsys::SysSafeFile::writeBytes(through, "piped", 5, error)) << error;
    close(ends[1]);
    char got[16] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "piped");
    close(ends[0]);

    const std::string fifo = dir / "fifo.qxt2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_FALSE(qxsys::SysSafeFile::writeBytes(fifo, "x", 1, error));
    EXPECT_EQ(error, "cannot write '" + fifo + "': no process reads this pipe");
    EXPECT_TRUE(qxsys::SysSafeFile::check(fifo, error));
    EXPECT_FALSE(qxsys::SysSafeFile::check(fifo, error, {}, true));
    EXPECT_NE(error.find("it is a pipe"), std::string::npos) << error;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const bool written = qxsys::SysSafeFile::writeBytes(fifo, "through the fifo", 16, error);
    char heard[32] = {};
    EXPECT_EQ(read(reader, heard, sizeof heard), 16);
    close(reader);
    EXPECT_TRUE(written) << error;
    EXPECT_STREQ(heard, "through the fifo");
    EXPECT_TRUE(fs::is_fifo(fifo));

    EXPECT_TRUE(qxsys::SysSafeFile::check("/dev/null", error, {}, true)) << error;
    EXPECT_TRUE(qxsys::SysSafeFile::writeBytes("/dev/null", "x", 1, error)) << error;
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"fifo.qxt2"});

    // an append-only file cannot be written anew: refused before anything is made
    const std::string log = dir / "log.qxt2";
    std::ofstream(log) << "old";
    if (std::system(("chattr +a " + shellQuoted(log) + " 2>/dev/null").c_str()) != 0) return;
    EXPECT_FALSE(qxsys::SysSafeFile::check(log, error));
    EXPECT_EQ(error, "cannot write '" + log + "': it is append-only: it may only grow, not be written anew");
    EXPECT_FALSE(qxsys::SysSafeFile::writeBytes(log, "new", 3, error));
    (void)!std::system(("chattr -a " + shellQuoted(log)).c_str());
    EXPECT_EQ(contentOf(log), "old");
}

// A descriptor of the process that leads to a file was followed to the file and renamed over:
// what was before it in the file and after it was lost. It is written through, at its offset with
// its flags.
TEST(HostSafeFile, ACallersDescriptorIsWrittenThrough) {
    TempDir dir;
    const std::string file = dir / "log";
    std::string error;
    const struct {
        int flags;
        off_t at; // where the descriptor stands before the write
        const char* expected;
        const char* refusal;
    } cases[] = {
        {O_WRONLY | O_APPEND, 0, "before:new", nullptr},
        {O_RDWR, 3, "befnew:", nullptr},
        {O_RDONLY, 0, "before:", "is not open for writing"},
    };
    for (const auto& c : cases) {
        std::ofstream(file) << "before:";
        const int fd = open(file.c_str(), c.flags);
        ASSERT_GE(fd, 0);
        lseek(fd, c.at, SEEK_SET);
        for (const std::string& name :
             {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd),
              "/proc/thread-self/fd/" + std::to_string(fd),
              "/proc/self/task/" + std::to_string(gettid()) + "/fd/" + std::to_string(fd)}) {
            std::ofstream(file) << "before:";
            lseek(fd, c.at, SEEK_SET);
            EXPECT_EQ(qxsys::SysSafeFile::writeBytes(name, "new", 3, error), !c.refusal)
                << name << ": " << error;
            if (c.refusal) {
                EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            }
            EXPECT_EQ(contentOf(file), c.expected) << name;
        }
        close(fd);
        const std::string closed = "/dev/fd/" + std::to_string(fd);
        EXPECT_FALSE(qxsys::SysSafeFile::writeBytes(closed, "new", 3, error));
        EXPECT_EQ(error, "cannot write '" + closed + "': descriptor " + std::to_string(fd) + " is not open");
    }
    // only the names the kernel gives descriptors: no leading zero
    std::ofstream(file) << "before:";
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    for (const std::string& name :
         {"/proc/self/fd/0" + std::to_string(fd), "/dev/fd/00" + std::to_string(fd)}) {
        EXPECT_FALSE(qxsys::SysSafeFile::writeBytes(name, "new", 3, error)) << name;
        EXPECT_EQ(contentOf(file), "before:") << name;
    }
    close(fd);
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"log"});
}

// Names reach the terminal with nothing in them a terminal acts on: C1 controls, bytes that are no
// UTF-8 and the marks that reorder text were printed raw.
TEST(HostText, MessagesEscapeWhatATerminalActsOn) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain name.wav", "plain name.wav"},
        {"caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5.wav", "caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb5.wav"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"next\nline\ttab", "next\\nline\\ttab"},
        {"c1 \xc2\x85 \xc2\x9b", "c1 \\xc2\\x85 \\xc2\\x9b"},
        {"\xc2\xa0 stays", "\xc2\xa0 stays"},
        {"bidi \xe2\x80\xaegnp.exe", "bidi \\xe2\\x80\\xaegnp.exe"},
        {"isolate \xe2\x81\xa6x\xe2\x81\xa9", "isolate \\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},
        {"marks \xe2\x80\x8f \xd8\x9c", "marks \\xe2\\x80\\x8f \\xd8\\x9c"},
        {"bad \xff \xc3 \xe2\x82", "bad \\xff \\xc3 \\xe2\\x82"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80 \xf5\x80", "beyond \\xf4\\x90\\x80\\x80 \\xf5\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(qxHostOneLine(c.in), c.out) << qxHostQuoted(c.in, 100);
}
