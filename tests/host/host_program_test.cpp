// tessaly2-host end to end: a file made by sox rendered by the program with a state, settings and
// automation must equal the same render done block by block through the library; every bad input
// ends with a message and a non-zero exit.
#include "HostTestSupport.h"
#include "QxHost.h"
#include "QxHostAudioFile.h"
#include "QxHostAudioThread.h"
#include "QxHostStateFile.h"
#include "ShellQuote.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Holds the result of one run of the host program. `exitCode` stays -1 when popen fails or when
// the process ends without a normal exit, such as being killed by a signal. That value cannot
// clash with a real exit status from 0 to 255.
struct ProgramRun {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

// The program with `arguments`, run in `folder` (the current one when empty), after `before` (a
// pipe into it, variables for it).
ProgramRun runProgram(const std::string& arguments, const std::string& folder = "",
                      const std::string& before = "") {
    ProgramRun run;
    // The command is built from an optional cd, then `before` as given, then the quoted program
    // and test bundle, then `arguments` spliced in raw. Callers therefore quote their own paths.
    // `2>&1` merges stderr into the same pipe, so `output` keeps both streams in the order they
    // were written. A `before` such as "true | " or "DISPLAY= " works because the whole line is
    // shell text.
    const std::string command = (folder.empty() ? "" : "cd " + shellQuoted(folder) + " && ") + before +
                                shellQuoted(QX_HOST_PROGRAM) + " --bundle " + shellQuoted(QX_TEST_BUNDLE) +
                                " " + arguments + " 2>&1";
    // popen runs the line through the shell, which is why cd, pipes and variable prefixes are
    // allowed in it.
    FILE* pipe = popen(command.c_str(), "r");
    // When popen fails, the run comes back with exit code -1 and no output, and the callers'
    // exit-code checks then fail.
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // pclose returns a wait status rather than an exit code. WEXITSTATUS is read only when
    // WIFEXITED holds.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes a stereo, 44.1 kHz, 1.5 s input to `path` and returns whether a file was written.
bool makeInput(const std::string& path) {
    // A two-voice pluck from sox; libsndfile's own writer only when sox is missing.
    const std::string sox = "sox -n -r 44100 -b 16 -c 2 " + shellQuoted(path) +
                            " synth 1.5 pluck 110 pluck 165 tremolo 8 60 vol 0.6 2>/dev/null";
    // system returns 0 only when sox ran and succeeded. A missing sox or any sox error falls
    // through to the second writer.
    if (std::system(sox.c_str()) == 0) return true;
    QxHostAudio audio;
    audio.channels = 2;
    // 66150 frames is 1.5 s × 44100, so the fallback has the same length as the sox file.
    audio.samples = hostTestSignal(66150, 2, 44100);
    std::string error;
    // The error text is dropped here; callers see only false.
    return QxHostAudioFile::write(path, audio, QxHostSampleFormat::pcm24, error);
}

// The width and height in a PNG file's header; 0 x 0 when it is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    // A PNG begins with an 8-byte signature. The first chunk's 4-byte length and 4-byte type
    // follow, so the type sits at offset 12. IHDR's data starts at 16 with width and then height,
    // so 24 bytes hold both. A file shorter than 24 bytes fails the read and gives 0 x 0.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return {0, 0};
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return {0, 0};
    // PNG stores integers big-endian, so the byte at `at` is the most significant. For example,
    // bytes 00 00 02 00 give 512.
    auto word = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
               uint32_t(head[at + 3]);
    };
    return {word(16), word(20)};
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A missing file gives an empty string, because the stream
    // fails at once.
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeText(const std::string& path, const std::string& text) {
    // The temporary stream truncates any existing file and is closed at the end of the statement.
    // The file is therefore complete before the next line reads or runs anything.
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted: what a run leaves behind.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // directory_iterator yields entries in no set order and skips "." and "..". The sort below
    // makes two listings comparable with ==.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One automation point: the parameter id, the value it gets and the beat at which it takes effect.
struct Timed {
    const char* id;
    double value;
    double beat;
};

} // namespace

TEST(HostProgram, RenderEqualsTheSameRenderThroughTheLibrary) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    ASSERT_TRUE(makeInput(in));

    // The tempo, the start beat and the block size must match the `--tempo 130 --start 1 --block
    // 300` text passed to the program below. With 66150 input frames and blocks of 300, the last
    // block holds only 150 frames, so a short final block is exercised.
    const double tempo = 130, start = 1.0;
    const int32_t block = 300;
    const std::vector<std::pair<const char*, double>> sets = {
        {"98", 1}, {"99", 0.35}, {"106", 0.5}, {"2", 0.2}};
    // All beats lie after the start beat of 1, so each point falls inside the render.
    const std::vector<Timed> automation = {{"106", 0.9, 2.0}, {"1", 0.7, 2.5}, {"99", 0.1, 3.25}};

    // A state made through the library, then the same state for both renders.
    std::vector<uint8_t> state;
    {
        // Scoped so this host and instance are gone before the program runs.
        QxHost host;
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
        auto instance = host.createInstance(2, error);
        ASSERT_TRUE(instance) << error;
        instance->setParameter("116", 1.0); // Level on
        instance->setParameter("117", 0.6);
        // The state is taken after the two setParameter calls, so it carries their values.
        ASSERT_TRUE(instance->getState(state, error)) << "the plug-in gave no state: " << error;
    }
    std::string arguments = "render " + shellQuoted(in) + " " + shellQuoted(dir / "out.wav") +
                            " --quiet --tempo 130 --start 1 --block 300";
    // The state is passed to the program only when the plug-in gave one. The library render does
    // the same further down, so both sides start alike.
    if (!state.empty()) {
        std::string error;
        ASSERT_TRUE(QxHostStateFile::writeBytes(dir / "demo.qxt2", state, error)) << error;
        arguments += " --state " + shellQuoted(dir / "demo.qxt2");
    }
    // to_string prints six decimals, e.g. 0.35 becomes "0.350000" and 3.25 becomes "3.250000".
    // These strings parse back to the same doubles as the literals, which the exact comparison at
    // the end needs.
    for (const auto& [id, v] : sets) arguments += " --set " + std::string(id) + "=" + std::to_string(v);
    for (const auto& a : automation)
        arguments +=
            " --automate " + std::string(a.id) + "=" + std::to_string(a.value) + "@" + std::to_string(a.beat);
    const ProgramRun run = runProgram(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    QxHostAudio input, rendered;
    std::string error;
    ASSERT_TRUE(QxHostAudioFile::read(in, input, error)) << error;
    ASSERT_TRUE(QxHostAudioFile::read(dir / "out.wav", rendered, error)) << error;
    // No tail option is given, and the render is expected to have exactly as many frames as the
    // input.
    ASSERT_EQ(rendered.frames(), input.frames());
    ASSERT_EQ(rendered.channels, 2);

    // The same through the library, block by block; automation lands on the first block that
    // starts at or after its beat.
    QxHost host;
    ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
    // The transport is set up as the options describe it: the input's rate, tempo 130, and located
    // to beat 1 before playing starts.
    host.transport().setSampleRate(44100);
    host.transport().setTempo(tempo);
    host.transport().locate(start);
    auto instance = host.createInstance(2, error);
    ASSERT_TRUE(instance) << error;
    instance->prepare(block);
    // The state is applied before the --set values, so a setting overrides the same parameter in
    // the state.
    if (!state.empty()) {
        ASSERT_TRUE(instance->setState(state, error)) << error;
    }
    for (const auto& [id, v] : sets) instance->setParameter(id, v);
    host.transport().setPlaying(true);
    QxHostAudioThread audio;
    QxHostInstance* self = instance.get();
    // 44100 × 60 / 130 ≈ 20353.85 samples per beat.
    const double samplesPerBeat = 44100 * 60 / tempo;
    const int64_t frames = input.frames();
    std::vector<float> expected(size_t(frames) * 2);
    for (int64_t first = 0; first < frames; first += block) {
        for (const auto& a : automation) {
            // `at` is the point's offset in samples from the render's start. The test picks the
            // block whose start is the first multiple of 300 at or after `at`. For beat 2.0, at =
            // 1 × 20353.85 = 20353.85, and 20100 < 20353.85 <= 20400, so the value is set just
            // before the block that starts at 20400.
            const double at = (a.beat - start) * samplesPerBeat;
            if (at > double(first - block) && at <= double(first)) instance->setParameter(a.id, a.value);
        }
        // All blocks are 300 frames except possibly the last. With 66150 frames, the last starts
        // at 66000 and holds 150.
        const int32_t n = int32_t(std::min<int64_t>(block, frames - first));
        // Audio files store samples interleaved, so frame i of channel c is at index i × 2 + c.
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) self->input(c)[i] = input.samples[size_t(first + i) * 2 + size_t(c)];
        // The block is processed through QxHostAudioThread, and the outputs are read right after
        // run returns.
        audio.run([&] {
            self->setBlock(n);
            // processBlock takes an array of instance pointers and its length. `&self` is a
            // one-element array.
            host.processBlock(&self, 1, n);
        });
        for (int32_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) expected[size_t(first + i) * 2 + size_t(c)] = self->output(c)[i];
    }
    // The instance is removed while its host is still alive.
    instance->remove();

    double difference = 0, energy = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Tracks the largest absolute difference per sample. It must be exactly 0, so the program
        // has to split blocks and place automation sample for sample as this loop does.
        difference = std::max(difference, double(std::fabs(expected[i] - rendered.samples[i])));
        energy += double(rendered.samples[i]) * rendered.samples[i];
    }
    EXPECT_EQ(difference, 0.0);
    // The energy check keeps two silent renders from passing as equal.
    EXPECT_GT(energy, 1.0) << "the render is silent";
}

TEST(HostProgram, StateShowListsWhatDiffersFromANewInstance) {
    HostTempDir dir;
    const std::string file = shellQuoted(dir / "changed.qxt2");
    // Saves a state from a new instance with three settings, then reads it back through `state
    // show`.
    const ProgramRun saved =
        runProgram("state save " + file + " --quiet --set 106=0.9 --set 1=0.8 --set 2=0.25");
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    const ProgramRun shown = runProgram("state show " + file);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;

    const auto header = shown.output.find("parameters away from their defaults");
    ASSERT_NE(header, std::string::npos) << shown.output;
    std::map<std::string, std::string> listed; // id -> the line
    // Parsing starts at the header. The first getline consumes the header line itself, and the
    // first word of each later line is taken as a parameter id.
    std::istringstream lines(shown.output.substr(header));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id;
        words >> id;
        listed[id] = line;
    }
    ASSERT_TRUE(listed.count("1")) << shown.output;
    // The listed value appears with four decimals, followed by the value a new instance has.
    EXPECT_NE(listed["1"].find("(0.8000, new instance 1.0000)"), std::string::npos) << listed["1"];
    ASSERT_TRUE(listed.count("2")) << shown.output;
    EXPECT_NE(listed["2"].find("(0.2500, new instance 0.0000)"), std::string::npos) << listed["2"];
    // Untouched parameters stay out of the list.
    EXPECT_FALSE(listed.count("98")) << shown.output;
    // An empty id is printed as "" in these listings, as the describe check further down shows for
    // Master Bypass.
    EXPECT_FALSE(listed.count("\"\"")) << shown.output;
}

TEST(HostProgram, ScreenshotWritesTheWindowAtItsSizeOrAtTheZoom) {
    HostTempDir dir;
    // the size the plug-in's view asks a host for
    AAX_Point shown;
    {
        QxHost host;
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
        auto instance = host.createInstance(2, error);
        ASSERT_TRUE(instance) << error;
        // The view is opened only to learn the size it requests. `viewSize` fills `horz` and
        // `vert`.
        ASSERT_TRUE(instance->openView(error)) << error;
        ASSERT_TRUE(instance->viewSize(shown));
        instance->remove();
    }
    const ProgramRun plain = runProgram("screenshot " + shellQuoted(dir / "plain.png"));
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    // `horz` is compared with the PNG width and `vert` with its height, in pngSize's order.
    EXPECT_EQ(pngSize(dir / "plain.png"), std::make_pair(uint32_t(shown.horz), uint32_t(shown.vert)));

    const ProgramRun zoomed =
        runProgram("screenshot " + shellQuoted(dir / "zoomed.png") + " --zoom 0.25 --set 1=0.8");
    ASSERT_EQ(zoomed.exitCode, 0) << zoomed.output;
    // With --zoom, the file must have this fixed size. The --set shows that screenshot accepts
    // settings alongside the zoom.
    EXPECT_EQ(pngSize(dir / "zoomed.png"), std::make_pair(512u, 360u));

    // One zoom out of range and one that is no number. Each must fail with a message that names
    // the option.
    for (const char* bad : {"--zoom 9", "--zoom big"}) {
        const ProgramRun run = runProgram("screenshot " + shellQuoted(dir / "bad.png") + " " + bad);
        EXPECT_NE(run.exitCode, 0) << bad;
        EXPECT_NE(run.output.find("--zoom"), std::string::npos) << run.output;
    }
    // The parent folder does not exist, and the message must name both the file and that missing
    // folder.
    const ProgramRun unwritable = runProgram("screenshot " + shellQuoted(dir / "no/such/folder.png"));
    EXPECT_NE(unwritable.exitCode, 0);
    EXPECT_NE(unwritable.output.find("cannot write '" + dir / "no/such/folder.png" + "': its folder '" +
                                     dir / "no/such" + "' does not exist"),
              std::string::npos)
        << unwritable.output;
}

// OUT names a file the render reads, by the same text, a link, a hard link or a relative path:
// refused before anything is written, and the file stays as it was.
TEST(HostProgram, RenderNeverWritesOverAFileItReads) {
    HostTempDir dir;
    // The bare folder name is used to build relative paths that climb out with ".." and come back
    // in.
    const std::string folder = dir.path.filename().string();
    ASSERT_TRUE(makeInput(dir / "in.wav"));
    // each with a name render takes for OUT, so that only their being the same file stops it
    writeText(dir / "state.wav", "a state the render would read first");
    // The content does not matter as long as the file stays unchanged. The .wav name lets it pass
    // as an OUT name.
    writeText(dir / "notes.wav", "0 0x90 60 100\n1 0x80 60 0\n");
    const std::string in = dir / "in.wav";
    const struct {
        const char* option; // "" for IN
        const char* file;
    } inputs[] = {
        {"", "in.wav"}, {"--state", "state.wav"}, {"--preset", "state.wav"}, {"--midi", "notes.wav"}};
    for (const auto& input : inputs) {
        const std::string target = dir / input.file;
        const std::string before = fileText(target);
        // The links are made fresh for each input and removed after it, since create_symlink and
        // create_hard_link throw when the name already exists.
        std::filesystem::create_symlink(target, dir / "link.wav");
        std::filesystem::create_hard_link(target, dir / "hard.wav");
        const std::string inputText =
            *input.option ? std::string(input.option) + " " + shellQuoted(target) : "";
        const std::vector<std::pair<std::string, std::string>> forms = {
            {"the same path", target},
            {"a link", dir / "link.wav"},
            {"a hard link", dir / "hard.wav"},
            {"a relative path through its folder", "./../" + folder + "/hard.wav"},
            {"a relative path with a dot", "../" + folder + "/./link.wav"},
        };
        for (const auto& [how, out] : forms) {
            // When the colliding file comes from an option, IN is the real in.wav, so only that
            // option matches OUT. When IN itself is tested, IN is the target.
            const std::string inText = *input.option ? in : target;
            const ProgramRun run = runProgram("render " + shellQuoted(inText) + " " + shellQuoted(out) + " " +
                                                  inputText + " --quiet",
                                              dir.path.string());
            const std::string what =
                std::string(*input.option ? input.option : "IN") + " as OUT through " + how;
            EXPECT_NE(run.exitCode, 0) << what;
            EXPECT_NE(
                run.output.find("is the same file as " + std::string(*input.option ? input.option : "IN")),
                std::string::npos)
                << what << "\n"
                << run.output;
            // Exactly one line of output: the refusal and nothing before or after it.
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << what << "\n"
                                                                                 << run.output;
            EXPECT_EQ(fileText(target), before) << what;
        }
        std::filesystem::remove(dir / "link.wav");
        std::filesystem::remove(dir / "hard.wav");
        // With the links removed, only the three files are left, so no refused run left an OUT or
        // a temporary file behind.
        EXPECT_EQ(namesIn(dir.path.string()), (std::vector<std::string>{"in.wav", "notes.wav", "state.wav"}));
    }
    // A copy is another file: rendered over.
    std::filesystem::copy_file(in, dir / "copy.wav");
    const ProgramRun copy =
        runProgram("render " + shellQuoted(in) + " " + shellQuoted(dir / "copy.wav") + " --quiet");
    EXPECT_EQ(copy.exitCode, 0) << copy.output;
    // The copy began equal to the input, so a changed copy proves the render wrote over it.
    EXPECT_NE(fileText(dir / "copy.wav"), fileText(in));
}

// A write that fails part way (here the file-size limit, as a full disk does) leaves an existing
// OUT or state file byte for byte as it was, and no temporary file beside it; the same write
// without the limit replaces it.
TEST(HostProgram, AWriteThatFailsLeavesTheOldFileAndNoTemporary) {
    HostTempDir dir;
    ASSERT_TRUE(makeInput(dir / "in.wav"));
    const std::string old = "the file as it was before the write";
    const struct {
        std::vector<std::string> arguments;
        std::string destination;
        // Each case names the file that is expected to survive a failed write.
        rlim_t limit; // below what the write needs, above the program's few lines of stderr
    } cases[] = {
        {{"render", dir / "in.wav", dir / "out.wav", "--quiet"}, dir / "out.wav", 64 * 1024},
        {{"render", dir / "in.wav", dir / "out.flac", "--format", "24", "--quiet"},
         dir / "out.flac",
         16 * 1024},
        {{"state", "save", dir / "state.qxt2", "--set", "117=0.3", "--quiet"}, dir / "state.qxt2", 1024},
    };
    for (const auto& c : cases) {
        // The destination holds known text before each case, so a failed write can be checked byte
        // for byte.
        writeText(c.destination, old);
        // The arguments go to the program as separate words with no shell, so paths need no
        // quoting here.
        std::vector<std::string> argv = {QX_HOST_PROGRAM, "--bundle", QX_TEST_BUNDLE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        // The listing is taken after the destination exists. Both passes must leave exactly these
        // names, including the successful one, which replaces the file without leaving anything
        // beside it.
        const auto names = namesIn(dir.path.string());
        // Each case runs twice: first under its limit, then with 0, which this loop treats as the
        // run without a limit.
        for (const rlim_t limit : {c.limit, rlim_t(0)}) {
            const std::string errors =
                dir.path.parent_path() / (dir.path.filename().string() + "-stderr.txt");
            // The program reads from /dev/null and its stderr goes to `errors`. The limit applies
            // to the program's own writes.
            const pid_t pid = hostStartProgram(argv, "/dev/null", errors, limit);
            ASSERT_GT(pid, 0);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            const std::string said = fileText(errors);
            // Removed at once, so the next pass starts with a fresh file.
            std::remove(errors.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << c.destination << " " << said;
            EXPECT_EQ(namesIn(dir.path.string()), names) << c.destination;
            if (limit) {
                // A failed write ends with exit status 1, while the option refusals in the last
                // test end with 2.
                EXPECT_EQ(WEXITSTATUS(status), 1) << c.destination << " " << said;
                // "File too large" is the system's text for the error a write gets past the
                // file-size limit.
                EXPECT_NE(said.find("cannot write '" + c.destination + "': File too large"),
                          std::string::npos)
                    << said;
                EXPECT_EQ(fileText(c.destination), old);
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 0) << c.destination << " " << said;
                // A replaced file larger than the limit shows this is the write the first pass had
                // stopped.
                EXPECT_GT(fileText(c.destination).size(), c.limit);
            }
        }
    }
}

TEST(HostProgram, EveryBadInputEndsWithAMessageAndAFailure) {
    HostTempDir dir;
    const std::string in = dir / "in.wav";
    ASSERT_TRUE(makeInput(in));
    {
        // Text that is neither a state nor audio, used for both kinds of input.
        std::ofstream junk(dir / "junk.qxt2", std::ios::binary);
        junk << "this is no state";
    }
    writeText(dir / "empty.mid", "");
    // the input at a billion samples a second (libsndfile reads it): a tail of it is too long to hold
    std::string ghz = fileText(in);
    // In a WAV file the "fmt " chunk id is followed by a 4-byte size, the format (2), the channels
    // (2) and then the 4-byte sample rate. The rate therefore starts 12 bytes past the id.
    const auto format = ghz.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    // Writes 1000000000 little-endian, lowest byte first, as WAV stores it.
    for (int i = 0; i < 4; ++i) ghz[format + 12 + size_t(i)] = char((1000000000u >> (8 * i)) & 0xff);
    writeText(dir / "ghz.wav", ghz);
    // A folder and a link to it, named like audio and MIDI files, so only a check of what the path
    // is can reject them.
    std::filesystem::create_directory(dir / "folder.wav");
    std::filesystem::create_directory_symlink(dir / "folder.wav", dir / "link.mid");
    {
        // the plug-in's own state, cut short
        QxHost host;
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
        auto instance = host.createInstance(2, error);
        ASSERT_TRUE(instance) << error;
        std::vector<uint8_t> state;
        ASSERT_TRUE(instance->getState(state, error)) << error;
        instance->remove();
        // Keeps the first half of a real state's bytes, which the reader must refuse as cut short.
        writeText(dir / "cut.qxt2", std::string(state.begin(), state.begin() + long(state.size() / 2)));
    }
    const std::string out = shellQuoted(dir / "out.wav");
    const std::string render = "render " + shellQuoted(in) + " " + out;
    // what a command would write, which no bad input leaves behind
    const std::vector<std::string> written = {dir / "out.wav", dir / "saved.qxt2", dir / "shot.png",
                                              dir / "edited.qxt2"};
    const std::string saveState = "state save " + shellQuoted(dir / "saved.qxt2");
    // As a shell prefix, "DISPLAY= " runs the program with DISPLAY empty. The edit cases must fail
    // on their values before any display is needed.
    const std::string noDisplay = "DISPLAY= ";
    const struct {
        std::string arguments;
        std::string message;
        std::string before = "";
    } cases[] = {
        // every file an option names is checked alike: an empty name is a missing file
        {render + " --midi " + shellQuoted(dir / "folder.wav"),
         "'" + dir / "folder.wav" + "' is a folder, not a MIDI file"},
        {render + " --midi " + shellQuoted(dir / "link.mid"),
         "'" + dir / "link.mid" + "' is a folder, not a MIDI file"},
        {render + " --midi " + shellQuoted(dir / "missing.mid"),
         "cannot open MIDI file '" + dir / "missing.mid" + "': No such file or directory"},
        {render + " --state ''", "cannot open state or preset file '': No such file or directory"},
        {render + " --preset ''", "cannot open state or preset file '': No such file or directory"},
        {render + " --midi ''", "cannot open MIDI file '': No such file or directory"},
        {saveState + " --state ''", "cannot open state or preset file '': No such file or directory"},
        {"--bundle '' describe", "cannot open plug-in library '': No such file or directory"},
        {"--bundle " + shellQuoted(dir.path.string()) + " describe",
         "'" + dir.path.string() + "' is a folder, not a plug-in library"},
        // MIDI is judged by what was read
        {render + " --midi /dev/null", "MIDI file '/dev/null' is empty"},
        {render + " --midi /dev/stdin", "MIDI file '/dev/stdin' is empty", "true | "},
        // each command takes only its own options
        {saveState + " --midi nothere", "state save takes no option --midi"},
        {"describe --state mine.qxt2", "describe takes no option --state"},
        {saveState + " --tempo 5", "state save takes no option --tempo"},
        {render + " --zoom 1", "render takes no option --zoom"},
        {"screenshot " + shellQuoted(dir / "shot.png") + " --automate 1=0.5@1",
         "screenshot takes no option --automate"},
        {"state show " + shellQuoted(dir / "cut.qxt2") + " -q", "state show takes no option --quiet"},
        // edit checks its values as render does, before it looks for a display
        {"edit " + shellQuoted(dir / "edited.qxt2") + " --tempo 0", "tempo must be 20 to 999 BPM", noDisplay},
        {"edit " + shellQuoted(dir / "edited.qxt2") + " --tempo 1e9", "tempo must be 20 to 999 BPM",
         noDisplay},
        {"edit " + shellQuoted(dir / "edited.qxt2") + " --start -1", "edit takes no option --start",
         noDisplay},
        {"edit " + shellQuoted(dir / "edited.qxt2") + " --loop 4:2", "edit takes no option --loop",
         noDisplay},
        // a refused state is told once, in the reader's words
        {render + " --state " + shellQuoted(dir / "cut.qxt2"),
         "bad state '" + dir / "cut.qxt2" + "': cut short"},
        {"edit " + shellQuoted(dir / "cut.qxt2"), "bad state '" + dir / "cut.qxt2" + "': cut short",
         noDisplay},

        {"render " + shellQuoted(dir / "missing.wav") + " " + out, "missing.wav"},
        {"render " + shellQuoted(dir / "junk.qxt2") + " " + out, "cannot read audio"},
        {"render " + shellQuoted(in) + " " + out + " --state " + shellQuoted(dir / "junk.qxt2"), "bad state"},
        {"render " + shellQuoted(in) + " " + out + " --state " + shellQuoted(dir / "none.qxt2"),
         "cannot open state or preset file '" + dir / "none.qxt2" + "': No such file or directory"},
        {"render " + shellQuoted(in) + " " + out + " --preset " + shellQuoted(dir.path.string()),
         "'" + dir.path.string() + "' is a folder, not a state or preset file"},
        {"render " + shellQuoted(dir.path.string()) + " " + out,
         "'" + dir.path.string() + "' is a folder, not an audio file"},
        {"render " + shellQuoted(dir / "missing.wav") + " " + out,
         "cannot read audio file '" + dir / "missing.wav" + "': No such file or directory"},
        {"render " + shellQuoted(in) + " " + out + " --mono --stereo",
         "options --mono and --stereo exclude each other"},
        {"render " + shellQuoted(in) + " " + out + " --stereo --mono",
         "options --stereo and --mono exclude each other"},
        {"render " + shellQuoted(in) + " " + out + " --midi " + shellQuoted(dir / "empty.mid"),
         "MIDI file '" + dir / "empty.mid" + "' is empty"},
        {"render " + shellQuoted(in) + " " + shellQuoted(dir / "folder.wav"),
         "OUT '" + dir / "folder.wav" + "' is a folder"},
        {"render", "render needs IN: tessaly2-host render IN OUT"},
        {"render " + shellQuoted(in) + " " + out + " extra",
         "'extra' is one word too many: tessaly2-host render IN OUT"},
        {"state save", "state save needs FILE"},
        {"state list x", "state takes save or show, not 'list'"},
        {"screenshot", "screenshot needs OUT.png"},
        {"render " + shellQuoted(in) + " " + out + " --set 4711=1", "unknown parameter '4711'"},
        {"render " + shellQuoted(in) + " " + out + " --automate Nope=1@2", "unknown parameter 'Nope'"},
        {"render " + shellQuoted(in) + " " + out + " --set 1=1.5", "0 to 1"},
        {"render " + shellQuoted(in) + " " + out + " --block 0", "--block"},
        {"render " + shellQuoted(dir / "ghz.wav") + " " + out + " --tail 20",
         "the render would hold 20000066150 frames (the input and 20 s of tail at 1000000000 Hz), more than "
         "the "
         "host renders at once"},
        {"render " + shellQuoted(dir / "ghz.wav") + " " + out + " --tail 600",
         "more than the host renders at once"},
        {"render " + shellQuoted(in) + " " + out + " --start 1e300",
         "the start position must be a beat from 0 to 100000000"},
        {"render " + shellQuoted(in) + " " + out + " --loop 0:1e18", "a loop must end by beat 100000000"},
        {"render " + shellQuoted(in) + " " + shellQuoted(dir / "x.flac") + " --format float",
         "FLAC cannot hold float samples"},
        {"render " + shellQuoted(in) + " " + out + " --tempo fast", "needs a number"},
        {"render " + shellQuoted(in) + " " + shellQuoted(dir / "out.mp3"), "unknown output type"},
        {"render " + shellQuoted(in) + " " + out + " --midi " + shellQuoted(dir / "junk.qxt2"),
         "MIDI list line 1"},
        {"render " + shellQuoted(in), "render needs OUT: tessaly2-host render IN OUT"},
        {"state show " + shellQuoted(dir / "junk.qxt2"), "bad state"},
        {"frobnicate", "unknown command"},
        {"describe --frob", "unknown option"},
    };
    for (const auto& c : cases) {
        // Each case is run through the shell with its own prefix, in the current folder.
        const ProgramRun run = runProgram(c.arguments, "", c.before);
        EXPECT_NE(run.exitCode, 0) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
        // Each failure prints exactly one line.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << c.arguments << "\n"
                                                                             << run.output;
        for (const std::string& path : written) EXPECT_FALSE(std::filesystem::exists(path)) << c.arguments;
    }
    const ProgramRun help = runProgram("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("render IN OUT"), std::string::npos);
    const ProgramRun described = runProgram("describe");
    EXPECT_EQ(described.exitCode, 0) << described.output;
    // describe must list 124 parameters and show names and values in the plug-in's words.
    EXPECT_NE(described.output.find("parameters (124)"), std::string::npos);
    EXPECT_NE(described.output.find("Level - Dry/Wet"), std::string::npos);
    // values in the plug-in's words: a bypass that is off, the pattern by its number
    EXPECT_TRUE(std::regex_search(described.output,
                                  std::regex("\n  \"\" +Master Bypass +switch +Off +\\(0\\.0000\\)\n")))
        << described.output;
    EXPECT_TRUE(
        std::regex_search(described.output, std::regex("\n  3 +Pattern +continuous +1 +\\(0\\.0000\\)\n")))
        << described.output;
    // --set also accepts a parameter's name, here Pattern.
    const ProgramRun saved =
        runProgram("state save " + shellQuoted(dir / "pattern.qxt2") + " --set Pattern=0.19 --quiet");
    ASSERT_EQ(saved.exitCode, 0) << saved.output;
    const ProgramRun shown = runProgram("state show " + shellQuoted(dir / "pattern.qxt2"));
    // The listed line pins both the shown pattern and the stored value, which is not the 0.19
    // given, along with the new instance's value.
    EXPECT_TRUE(std::regex_search(
        shown.output, std::regex("\n  3 +Pattern +continuous +3 +\\(0\\.2083, new instance 0\\.0000\\)\n")))
        << shown.output;
}

// Each command takes the options its --help lists under it and refuses every other option the help
// names, in one line naming the option and the command. State save once took --tempo without a
// word and wrote 120.
TEST(HostProgram, EachCommandTakesTheOptionsItsHelpListsAndNoOther) {
    HostTempDir dir;
    // The test reads the help text and finds its two sections by the "\nCommands" and "\nOptions:"
    // headings.
    const std::string help = runProgram("--help").output;
    const auto commandsAt = help.find("\nCommands"), optionsAt = help.find("\nOptions:");
    ASSERT_NE(commandsAt, std::string::npos);
    ASSERT_NE(optionsAt, std::string::npos);
    // a value for each option that takes one, none of which makes a run write anything
    const std::map<std::string, std::string> values = {{"--state", "missing.qxt2"},
                                                       {"--preset", "missing.qxt2"},
                                                       {"--set", "1=0.5"},
                                                       {"--automate", "1=0.5@1"},
                                                       {"--tempo", "120"},
                                                       {"--start", "0"},
                                                       {"--loop", "0:4"},
                                                       {"--block", "512"},
                                                       {"--midi", "missing.mid"},
                                                       {"--tail", "0"},
                                                       {"--format", "24"},
                                                       {"--zoom", "1"},
                                                       {"--mono", ""},
                                                       {"--stereo", ""},
                                                       {"--json", ""},
                                                       {"--progress", ""},
                                                       {"--quiet", ""}};
    const std::regex optionName("--[a-z]+");
    std::set<std::string> allOptions;
    {
        // Option lines start with two spaces and a dash. Only their first 31 characters are
        // searched, so options named in the description column are not counted. --bundle and
        // --help are left out because every command takes them.
        std::istringstream lines(help.substr(optionsAt));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("  -", 0) == 0)
                for (std::sregex_iterator
                         m(line.begin(), line.begin() + long(std::min<size_t>(line.size(), 31)), optionName),
                     end;
                     m != end; ++m)
                    if (m->str() != "--bundle" && m->str() != "--help") allOptions.insert(m->str());
    }
    // The counts must match. values.at below throws for any option in the help that has no entry
    // here.
    ASSERT_EQ(allOptions.size(), values.size()) << help;

    // each command's words as its usage line gives them, and the options listed under it
    struct Listed {
        std::vector<std::string> words;
        std::set<std::string> options;
    };
    std::vector<Listed> commands;
    // The text from the Commands heading up to the Options heading. The heading line is skipped
    // below.
    std::istringstream lines(help.substr(commandsAt + 1, optionsAt - commandsAt));
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        // A command line is indented exactly two spaces. Its usage words run up to the next double
        // space, where the description starts. For example, "  state save FILE   ..." gives the
        // words state, save and FILE.
        if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            commands.emplace_back();
            std::istringstream words(line.substr(2, line.find("  ", 2) - 2));
            for (std::string w; words >> w;) commands.back().words.push_back(w);
        } else if (const auto at = line.find_first_not_of(' ');
                   !commands.empty() && at != std::string::npos &&
                   (line.compare(at, 8, "options:") == 0 || line.compare(at, 2, "--") == 0)) {
            for (std::sregex_iterator m(line.begin(), line.end(), optionName), end; m != end; ++m)
                commands.back().options.insert(m->str());
        }
    }
    // The help must list six commands.
    ASSERT_EQ(commands.size(), 6u) << help;

    for (const Listed& command : commands) {
        // the words, files of the test's folder that do not exist; a bundle that does not exist
        // either, so that no run writes anything
        std::string name, arguments = " --bundle missing.so";
        for (const std::string& w : command.words) {
            // A word that starts with a capital is a file placeholder, and the others make up the
            // command's name. For "state save FILE", the name is "state save" and the arguments
            // become "state save '<dir>/FILE.wav'".
            const bool file = std::isupper(static_cast<unsigned char>(w[0]));
            if (!file) name += (name.empty() ? "" : " ") + w;
            // OUT.png keeps its name so screenshot sees a .png. Every other placeholder gets .wav.
            arguments += " " + (file ? shellQuoted(dir / (w == "OUT.png" ? w : w + ".wav")) : w);
        }
        std::set<std::string> takes = command.options;
        // The refusal lists --bundle and --help too, so they are added to what the command is
        // expected to name.
        takes.insert({"--bundle", "--help"});
        const auto with = [&](const std::string& option) {
            const std::string value = values.at(option);
            return " " + option + (value.empty() ? "" : " " + value);
        };
        // the options it takes, all in one run (--mono and --stereo in two): the run goes on to
        // fail at a missing file or at the bundle
        std::vector<std::string> taken(1, arguments);
        for (const std::string& option : command.options)
            if (option == "--stereo")
                taken.push_back(arguments + with(option));
            else
                taken.front() += with(option);
        for (const std::string& given : taken) {
            const ProgramRun run = runProgram(given, dir.path.string());
            EXPECT_NE(run.exitCode, 0) << given;
            // None of the command's own options may be refused. The run must fail elsewhere, in
            // one line.
            EXPECT_EQ(run.output.find("takes no option"), std::string::npos) << given << "\n" << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << given << "\n"
                                                                                 << run.output;
        }
        for (const std::string& option : allOptions) {
            if (command.options.count(option)) continue;
            const std::string given = arguments + with(option);
            const ProgramRun run = runProgram(given, dir.path.string());
            // A refused option ends with exit status 2.
            EXPECT_EQ(run.exitCode, 2) << given;
            const std::string refusal =
                "tessaly2-host: " + name + " takes no option " + option + " (it takes ";
            // rfind at position 0 returning 0 means the output begins with the refusal.
            ASSERT_EQ(run.output.rfind(refusal, 0), 0u) << given << "\n" << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << given << "\n"
                                                                                 << run.output;
            // ...and names what the command takes
            const std::string listed = run.output.substr(refusal.size());
            std::set<std::string> named;
            for (std::sregex_iterator m(listed.begin(), listed.end(), optionName), end; m != end; ++m)
                named.insert(m->str());
            EXPECT_EQ(named, takes) << given << "\n" << run.output;
        }
        // No run, accepted or refused, left anything in the folder.
        EXPECT_EQ(namesIn(dir.path.string()), std::vector<std::string>{}) << arguments;
    }
}
