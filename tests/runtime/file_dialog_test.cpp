// The desktop's file dialog behind the file chooser: the argument vectors for zenity and kdialog,
// a dialog program's run and answer (stand-in scripts on PATH), the kit's selector that runs one
// dialog at a time and answers from its idle, and the chooser that tells what to install.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CNewFileSelector.h"
#include "QxFileChooser.h"
#include "ScopedEnv.h"
#include "ShellQuote.h"
#include "SysAlerts.h"
#include "SysFileDialog.h"

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using qxsys::FileDialogProcess;
using qxsys::FileDialogRequest;

namespace {

// A folder of stand-in programs, the only one on PATH while it lives (whatever dialog programs
// the machine has stay out of sight).
class StandIns {
public:
    // The folder name joins the process id and the running test's name, so each test and each
    // process gets its own folder.
    StandIns()
        : dir(fs::temp_directory_path() / ("qx-file-dialog-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          path("PATH", dir.c_str()) {
        // create_directories raises no error when a folder left by an earlier run already exists;
        // that folder is simply reused.
        fs::create_directories(dir);
    }
    ~StandIns() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A program that writes its arguments to NAME.args, one per line, then runs body.
    std::string add(const std::string& name, const std::string& body) {
        const std::string file = (dir / name).string();
        // The script resets its own PATH to the system folders so printf and the body's commands
        // resolve even though the test's PATH holds only this folder. The .args path is quoted
        // because it lands inside script text and contains the test name.
        std::ofstream(file)
            << "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
            << shellQuoted(file + ".args") << "\n"
            << body << "\n";
        // Without the execute bit the file is not taken as a program, as the program-search test
        // shows.
        chmod(file.c_str(), 0755);
        return file;
    }
    Args argsOf(const std::string& name) const {
        // A program that never ran leaves no .args file; the stream then fails and the result is
        // empty.
        std::ifstream in(dir / (name + ".args"));
        Args out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Gives the full path of a name inside the folder, used for comparisons and as the program to
    // start.
    std::string operator/(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    // Declared after dir, so dir already holds its path when path's initializer reads dir.c_str().
    ScopedEnv path;
};

FileDialogProcess::State runToEnd(FileDialogProcess& p) {
    // Polls every 2 ms and returns the first state other than running, with no time limit.
    FileDialogProcess::State s = p.poll();
    while (s == FileDialogProcess::State::running) {
        usleep(2000);
        s = p.poll();
    }
    return s;
}

struct Delegate : CBaseObject {
    int told = 0;
    CMessageResult notify(CBaseObject*, const char* message) override {
        // Compares pointers, not text: the message must be the kSelectEndMessage object itself.
        if (message == kSelectEndMessage) ++told;
        return kMessageNotified;
    }
};

} // namespace

TEST(FileDialogArguments, ZenityAndKdialogGetTheRequestAsArgumentVectors) {
    struct Case {
        const char* program;
        FileDialogRequest request;
        Args expected;
    };
    using K = FileDialogRequest::Kind;
    const std::vector<std::pair<std::string, std::string>> presets = {{"Tessaly2 Preset", "qxt2"}};
    const std::vector<std::pair<std::string, std::string>> audio = {{"Audio file", "wav"},
                                                                    {"Audio IFF file", "aif"}};
    // The cases show these rules. zenity joins folder and name with a slash when the folder lacks
    // one. kdialog uses "." when no folder is given, which turns a bare name into "./-x". kdialog
    // writes filters as "*.ext|Label" joined by newlines. Folder requests drop their filters. An
    // unknown program gets an empty vector.
    const Case cases[] = {
        {"zenity",
         {K::save, "Save File", "/p/User", "new file", presets},
         {"zenity", "--file-selection", "--title=Save File", "--save", "--confirm-overwrite",
          "--filename=/p/User/new file", "--file-filter=Tessaly2 Preset | *.qxt2"}},
        {"zenity",
         {K::open, "Choose a file to load", "/p/", "", audio},
         {"zenity", "--file-selection", "--title=Choose a file to load", "--filename=/p/",
          "--file-filter=Audio file | *.wav", "--file-filter=Audio IFF file | *.aif"}},
        {"zenity",
         {K::folder, "Select Directory", "", "", audio},
         {"zenity", "--file-selection", "--title=Select Directory", "--directory"}},
        // a name is not an option, whatever it begins with
        {"zenity",
         {K::save, "", "", "-rf x", {}},
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--filename=-rf x"}},
        {"kdialog",
         {K::save, "Save File", "/p/User/", "new file", presets},
         {"kdialog", "--title", "Save File", "--getsavefilename", "/p/User/new file",
          "*.qxt2|Tessaly2 Preset"}},
        {"kdialog",
         {K::open, "Choose a file to load", "", "", audio},
         {"kdialog", "--title", "Choose a file to load", "--getopenfilename", ".",
          "*.wav|Audio file\n*.aif|Audio IFF file"}},
        {"kdialog", {K::folder, "", "/p", "", {}}, {"kdialog", "--getexistingdirectory", "/p/"}},
        {"kdialog", {K::save, "", "", "-x", {}}, {"kdialog", "--getsavefilename", "./-x"}},
        {"xmessage", {K::open, "t", "/p", "", presets}, {}},
    };
    // The size is printed on failure to tell apart cases that share a program name.
    for (const Case& c : cases)
        EXPECT_EQ(qxsys::fileDialogArguments(c.program, c.request), c.expected)
            << c.program << " " << c.expected.size();
}

TEST(FileDialogArguments, TheProgramIsFoundOnPathKdialogFirstOnKde) {
    StandIns bin;
    // Outside KDE, zenity wins when both programs exist; kdialog is taken only when it is alone.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    // The empty folder is the whole PATH, so no program is found and the name is empty.
    EXPECT_EQ(qxsys::findFileDialogProgram().name, "");
    bin.add("kdialog", "exit 0");
    EXPECT_EQ(qxsys::findFileDialogProgram().name, "kdialog");
    EXPECT_EQ(qxsys::findFileDialogProgram().path, bin / "kdialog");
    bin.add("zenity", "exit 0");
    EXPECT_EQ(qxsys::findFileDialogProgram().name, "zenity");
    // XDG_CURRENT_DESKTOP is a colon-separated list, and KDE anywhere in it, as in ubuntu:KDE,
    // puts kdialog first.
    ScopedEnv kde("XDG_CURRENT_DESKTOP", "ubuntu:KDE");
    EXPECT_EQ(qxsys::findFileDialogProgram().name, "kdialog");
    // a file that cannot run is no program
    chmod((bin / "kdialog").c_str(), 0644);
    EXPECT_EQ(qxsys::findFileDialogProgram().name, "zenity");
}

TEST(FileDialogProcessRun, TheAnswerIsTheFirstLineOfTheOutputAndTheStatusSaysTheRest) {
    StandIns bin;
    struct Case {
        const char* body;
        FileDialogProcess::State state;
        const char* path;
        int status;
    };
    using S = FileDialogProcess::State;
    // A dialog counts as chosen only on exit 0 with a non-empty first line; the line is cut at
    // \r\n or \n, or taken whole when there is no newline. Exit 1, or exit 0 with no output, is a
    // cancel even if text was printed. Any other status, or death by a signal (status -1), counts
    // as failed with no path.
    const Case cases[] = {
        {"printf '/a b/c d.qxt2\\n'; exit 0", S::chosen, "/a b/c d.qxt2", 0},
        {"printf '/x\\r\\nsecond\\n'", S::chosen, "/x", 0},
        {"printf '/no newline'", S::chosen, "/no newline", 0},
        {"exit 1", S::cancelled, "", 0},
        {"exit 0", S::cancelled, "", 0},
        {"printf '/half'; exit 1", S::cancelled, "", 0},
        {"printf '/p\\n'; exit 5", S::failed, "", 5},
        {"kill -9 $$", S::failed, "", -1},
        {"cat; exit 1", S::cancelled, "", 0}, // standard input is empty: it ends at once
    };
    for (const Case& c : cases) {
        const std::string program = bin.add("dialog", c.body);
        FileDialogProcess p;
        // The arguments carry shell syntax, quotes and a glob. Since the script records what it
        // actually received, any expansion would show up in the .args file.
        ASSERT_TRUE(p.start(program, {"dialog", "--title=$(touch /tmp/x) `id`;", "a\"b", "*"})) << c.body;
        EXPECT_EQ(runToEnd(p), c.state) << c.body;
        EXPECT_EQ(p.path(), c.path) << c.body;
        if (c.state == S::failed) {
            EXPECT_EQ(p.exitStatus(), c.status) << c.body;
        }
        // the arguments reach the program as they are: no shell reads them
        EXPECT_EQ(bin.argsOf("dialog"), (Args{"--title=$(touch /tmp/x) `id`;", "a\"b", "*"})) << c.body;
        // A finished process keeps answering the same state on later polls.
        EXPECT_EQ(p.poll(), c.state);
    }
    FileDialogProcess missing;
    // A missing program makes start fail and leaves the state at notStarted.
    EXPECT_FALSE(missing.start(bin / "no-such-program", {"x"}));
    EXPECT_EQ(missing.state(), S::notStarted);
}

TEST(FileDialogProcessRun, AnOpenDialogIsEndedWhenCancelledOrDestroyed) {
    StandIns bin;
    const std::string program =
        bin.add("dialog", "echo $$ > " + shellQuoted(bin / "pid") + "; exec sleep 600");
    for (const bool destroy : {false, true}) {
        std::string pid;
        {
            FileDialogProcess p;
            ASSERT_TRUE(p.start(program, {"dialog"}));
            // Waits about 5 s at most for the pid file, checking on each pass that the process is
            // still running.
            for (int i = 0; i < 5000 && pid.empty(); ++i) {
                EXPECT_EQ(p.poll(), FileDialogProcess::State::running);
                // An absent or empty file leaves pid empty, so the loop retries.
                std::ifstream(bin / "pid") >> pid;
                usleep(1000);
            }
            ASSERT_FALSE(pid.empty());
            if (!destroy) {
                // cancel sets the state to cancelled at once with an empty path. The destroy pass
                // relies on the destructor alone.
                p.cancel();
                EXPECT_EQ(p.state(), FileDialogProcess::State::cancelled);
                EXPECT_EQ(p.path(), "");
            }
        }
        // ended and reaped: no such process any more
        EXPECT_NE(kill(std::stoi(pid), 0), 0);
        // Removed so the next pass does not read the previous pid.
        fs::remove(bin / "pid");
    }
}

TEST(FileSelectorDialog, RunsOneDesktopDialogAtATimeAndAnswersFromIdle) {
    StandIns bin;
    // With no desktop set, the program choice does not depend on the session running the tests.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
    // answers once the test lets it go
    bin.add("zenity", "while [ ! -e " + shellQuoted(bin / "go") + " ]; do sleep 0.01; done; cat " +
                          shellQuoted(bin / "answer"));
    CNewFileSelector* selector = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile);
    selector->setTitle("Save File");
    selector->setInitialDirectory("/p");
    selector->setDefaultSaveName("new file");
    selector->addFileExtension(CFileExtension("Tessaly2 Preset", "qxt2"));
    auto* delegate = new Delegate;
    ASSERT_TRUE(selector->run(delegate));
    EXPECT_TRUE(CNewFileSelector::isDialogOpen());
    EXPECT_EQ(selector->getDialogProgram(), "zenity");
    // the selector and the delegate are kept until the dialog answers
    selector->forget();
    const int delegateRefs = delegate->getNbReference();
    EXPECT_EQ(delegateRefs, 2);

    // a second one while it is open is refused and told nothing
    CNewFileSelector* second = CNewFileSelector::create(nullptr, CNewFileSelector::kSelectFile);
    Delegate other;
    other.remember();
    // While the first dialog is open, a second run is refused with RunError::busy and its delegate
    // is never notified.
    EXPECT_FALSE(second->run(&other));
    EXPECT_EQ(second->getRunError(), CNewFileSelector::RunError::busy);
    second->forget();

    // The script is still waiting for go, so these idles must not notify anyone.
    for (int i = 0; i < 50; ++i) CNewFileSelector::idle();
    EXPECT_EQ(delegate->told, 0);
    // The answer is written before go, since the script reads it as soon as go exists.
    std::ofstream(bin / "answer") << "/p/Mine\n";
    std::ofstream(bin / "go") << "";
    for (int i = 0; i < 10000 && delegate->told == 0; ++i) {
        CNewFileSelector::idle();
        usleep(1000);
    }
    EXPECT_EQ(delegate->told, 1);
    EXPECT_FALSE(CNewFileSelector::isDialogOpen());
    EXPECT_EQ(other.told, 0);
    // Once the dialog has answered, the selector no longer holds the delegate; only the test's
    // reference is left.
    EXPECT_EQ(delegate->getNbReference(), 1);
    // The initial folder /p and the default name are joined with a slash.
    EXPECT_EQ(bin.argsOf("zenity"),
              (Args{"--file-selection", "--title=Save File", "--save", "--confirm-overwrite",
                    "--filename=/p/new file", "--file-filter=Tessaly2 Preset | *.qxt2"}));
    // Drops the test's last reference.
    delegate->forget();
}

TEST(FileSelectorDialog, TheChooserAnswersWithTheRepairedPathAndCancelsWithItsEditor) {
    StandIns bin;
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
    bin.add("zenity", "while [ ! -e " + shellQuoted(bin / "go") + " ]; do sleep 0.01; done; echo /p/Bass.v2");
    int answers = 0;
    std::string answered;
    {
        // The chooser lives only inside this block. The callback captures test locals by
        // reference, and those outlive the dialog.
        QxFileChooser chooser(nullptr, "Tessaly2 Preset", "qxt2");
        ASSERT_TRUE(chooser.startSave("/p/", kQxNoPreferenceKey, "Save File", nullptr,
                                      [&](bool chosen, const std::string& path) {
                                          ++answers;
                                          answered = chosen ? path : "cancelled";
                                      }));
    }
    // the chooser is gone; the answer comes from idle all the same
    std::ofstream(bin / "go") << "";
    // Only idle delivers the answer, and it still reaches the callback after the chooser is gone.
    for (int i = 0; i < 10000 && answers == 0; ++i) {
        CNewFileSelector::idle();
        usleep(1000);
    }
    EXPECT_EQ(answers, 1);
    // The script answered /p/Bass.v2; the chooser appends .qxt2 even though the name already
    // contains a dot.
    EXPECT_EQ(answered, "/p/Bass.v2.qxt2");

    // a dialog whose effect goes away is closed and answers nobody
    fs::remove(bin / "go");
    {
        QxFileChooser chooser(nullptr, "Tessaly2 Preset", "qxt2");
        ASSERT_TRUE(
            chooser.startLoad("/p/", kQxNoPreferenceKey, [&](bool, const std::string&) { ++answers; }));
    }
    // With go removed, the script keeps waiting, so the dialog stays open after its chooser is
    // destroyed.
    EXPECT_TRUE(CNewFileSelector::isDialogOpen());
    // Passing nullptr closes the dialog. The idles that follow leave answers at 1, so its callback
    // never runs.
    QxFileChooser::cancelDialogs(nullptr);
    EXPECT_FALSE(CNewFileSelector::isDialogOpen());
    for (int i = 0; i < 20; ++i) CNewFileSelector::idle();
    EXPECT_EQ(answers, 1);
}

TEST(FileSelectorDialog, WithoutADialogProgramEachPressTellsWhatToInstall) {
    StandIns bin; // PATH holds no dialog program
    // ScriptedAlerts records alert requests so the test can count them and read their text.
    qxsys::ScriptedAlerts alerts;
    for (int i = 0; i < 3; ++i) {
        QxFileChooser chooser(nullptr, "Tessaly2 Preset", "qxt2");
        // With no dialog program found, startSave returns false and the callback is not called.
        EXPECT_FALSE(chooser.startSave("/p/", kQxNoPreferenceKey, "Save File", nullptr,
                                       [](bool, const std::string&) { ADD_FAILURE() << "answered"; }));
    }
    // the window shows it where the dialog would have opened, at every press
    ASSERT_EQ(alerts.count(), 3u);
    for (const auto& request : alerts.requests())
        EXPECT_NE(request.message.find("zenity"), std::string::npos) << request.message;
    EXPECT_FALSE(CNewFileSelector::isDialogOpen());

    // a responder installed (tests) answers at once, dialog program or not
    ScriptedFileSelector scripted;
    // The scripted selector answers /p/One with no dialog program present, and the chooser adds
    // the extension. No further alert is raised, so the count stays 3.
    scripted.choose("/p/One");
    std::string answered;
    QxFileChooser chooser(nullptr, "Tessaly2 Preset", "qxt2");
    ASSERT_TRUE(chooser.startSave("/p/", kQxNoPreferenceKey, "Save File", nullptr,
                                  [&](bool, const std::string& path) { answered = path; }));
    EXPECT_EQ(answered, "/p/One.qxt2");
    EXPECT_EQ(alerts.count(), 3u);
}
