/*
 * Tests the MIDI controller name lookups and the binding logic of QxMidiRemoteManager and
 * QxMidiRemotableParameter. A parameter registers with its manager when built and is listed in
 * manager.lists under the controller it is bound to; setRemoteCC, clear, setQxMidiManager and
 * destruction move it or take it out. processController drives bound parameters and records a
 * pending learn, which completeLearn applies. The last tests check the handshake between an editor
 * thread and the audio side through audioBusy, editRequest and skipWait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "QxMidiRemote.h"

namespace {

using List = std::vector<QxMidiRemotableParameter*>;

TEST(MidiControllerNames, TableAndVirtualNumbers) {
    struct Case {
        int cc;
        const char* name;
    };
    // Named rows, unnamed rows and both ends of the 0 to 127 range; some names keep a trailing
    // space.
    const Case named[] = {{0, "Banksel"},       {3, "#3"},       {10, "Pan"},      {31, "#31"},
                          {32, "BankSelLSB"},   {40, "#40"},     {42, "Expr LSB"}, {64, "Sustain"},
                          {65, "Porta On/Off"}, {74, "Cut-off"}, {84, "Porta "},   {91, "ExtFx1 Depth"},
                          {101, "Rpn MSB"},     {119, "#119"},   {121, "Reset "},  {122, "Local "},
                          {127, "Poly ON"}};
    for (const Case& c : named) EXPECT_STREQ(getCCName(static_cast<unsigned>(c.cc)), c.name) << c.cc;
    // 128 is past the table and reads "undefined".
    EXPECT_STREQ(getCCName(128), "undefined");
    // Every row without a name reads "#" and its number.
    for (unsigned cc = 0; cc < 128; ++cc) {
        const std::string name = getCCName(cc);
        if (name[0] == '#') {
            EXPECT_EQ(name, "#" + std::to_string(cc));
        }
    }
    // Below zero, -1 to -3 name the messages that are not controllers; anything lower, or past the
    // table, reads "undefined".
    EXPECT_STREQ(getCCNameVirtual(-3), "Programmchange");
    EXPECT_STREQ(getCCNameVirtual(-2), "Pitchbend");
    EXPECT_STREQ(getCCNameVirtual(-1), "Aftertouch");
    EXPECT_STREQ(getCCNameVirtual(-4), "undefined");
    EXPECT_STREQ(getCCNameVirtual(7), "Volume");
    EXPECT_STREQ(getCCNameVirtual(200), "undefined");
    EXPECT_TRUE(isCCBipolar(10));
    EXPECT_FALSE(isCCBipolar(11));
}

TEST(MidiLearn, BindingMovesBetweenLists) {
    QxMidiRemoteManager manager;
    QxMidiRemotableParameter p(&manager);
    // An unbound parameter has remoteCC -1 and a highValue of 1.
    EXPECT_EQ(p.remoteCC, -1);
    EXPECT_EQ(p.highValue, 1.0f);
    EXPECT_TRUE(manager.isRegistered(&p));
    p.setRemoteCC(7);
    // Rebinding moves the parameter out of list 7 and into list 11, so it is never listed twice.
    p.setRemoteCC(11);
    EXPECT_TRUE(manager.lists[7].empty());
    EXPECT_EQ(manager.lists[11], List{&p});
    EXPECT_EQ(p.remoteCC, 11);
    p.setRemoteCC(500); // not a controller: ignored
    EXPECT_EQ(p.remoteCC, 11);
    // Binding to -1 unbinds and empties list 11.
    p.setRemoteCC(-1);
    EXPECT_TRUE(manager.lists[11].empty());
    p.setRemoteCC(11);
    p.clear();
    EXPECT_TRUE(manager.lists[11].empty());
    EXPECT_EQ(p.remoteCC, -1);
    // clear on an unbound parameter must still lower editRequest when it ends.
    p.clear(); // unbound: the handshake runs and ends
    EXPECT_FALSE(manager.editRequest.load());
    p.setRemoteCC(5);
    // clearWithNoPropagation leaves the parameter listed under 5.
    p.clearWithNoPropagation();
    EXPECT_EQ(manager.lists[5], List{&p}) << "the lists are not touched";
}

TEST(MidiLearn, ManagerChangesAndDestructionUnlist) {
    QxMidiRemoteManager first, second;
    QxMidiRemotableParameter p(&first);
    p.setRemoteCC(20);
    p.setQxMidiManager(&first);
    EXPECT_EQ(first.lists[20], List{&p}) << "the present manager changes nothing";
    // Moving to another manager takes the parameter out of the first one's lists and registration
    // and lists it under controller 20 in the second.
    p.setQxMidiManager(&second);
    EXPECT_TRUE(first.lists[20].empty());
    EXPECT_FALSE(first.isRegistered(&p));
    EXPECT_EQ(second.lists[20], List{&p}) << "listed under the same controller";
    {
        QxMidiRemotableParameter q(&second);
        q.setRemoteCC(20);
        // setLearn makes q the second manager's learnTarget.
        q.setLearn();
        EXPECT_EQ(second.learnTarget.load(), &q);
    }
    // Destroying q removes it from list 20 and clears the learnTarget that pointed at it.
    EXPECT_EQ(second.lists[20], List{&p}) << "a dead parameter leaves every list";
    EXPECT_EQ(second.learnTarget.load(), nullptr);
    // A parameter built without a manager can still bind, and is listed once it gets one.
    QxMidiRemotableParameter unmanaged;
    unmanaged.setRemoteCC(3);
    unmanaged.setQxMidiManager(&first);
    EXPECT_EQ(first.lists[3], List{&unmanaged});
}

TEST(MidiLearn, ControllerMessagesMoveBoundParametersAndCompleteALearn) {
    QxMidiRemoteManager manager;
    QxMidiRemotableParameter a(&manager), b(&manager);
    a.setRemoteCC(1);
    // A value of 127, the top of the range, sets a's value to 1.0.
    manager.processController(1, 127);
    EXPECT_EQ(a.getValue(), 1.0f);
    b.setLearn();
    // The first controller message after setLearn records controller 74 for b; completeLearn then
    // binds it and clears the target.
    manager.processController(74, 0);
    EXPECT_TRUE(manager.completeLearn());
    EXPECT_EQ(b.remoteCC, 74);
    EXPECT_EQ(manager.lists[74], List{&b});
    EXPECT_EQ(manager.learnTarget.load(), nullptr);
    // With no pending learn, completeLearn reports false.
    EXPECT_FALSE(manager.completeLearn());
}

TEST(MidiLearn, SkipWaitChangesAtOnceWhileTheAudioSideIsBusy) {
    QxMidiRemoteManager manager;
    QxMidiRemotableParameter p(&manager);
    // With skipWait set, the binding changes at once even though the audio side is busy.
    manager.audioBusy = true;
    manager.skipWait = true;
    p.setRemoteCC(9);
    EXPECT_EQ(manager.lists[9], List{&p});
}

// The editor waits while the audio side reads; the audio side skips while the editor changes.
TEST(MidiLearn, EditorWaitsForTheAudioSide) {
    QxMidiRemoteManager manager;
    QxMidiRemotableParameter p(&manager);
    manager.audioBusy = true;
    std::atomic<bool> done{false};
    // setRemoteCC raises editRequest and then blocks while audioBusy is true, so done stays false.
    std::thread editor([&] {
        p.setRemoteCC(12);
        done = true;
    });
    while (!manager.editRequest.load()) std::this_thread::yield();
    manager.processController(12, 64); // skipped: the editor asked
    // The pause gives the editor time to finish had it not been blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(done.load());
    // Clearing audioBusy releases the editor, which binds and then lowers editRequest.
    manager.audioBusy = false;
    editor.join();
    EXPECT_EQ(manager.lists[12], List{&p});
    EXPECT_FALSE(manager.editRequest.load());

    std::atomic<bool> stop{false};
    // The audio thread sends controller 12 nonstop while the editor rebinds 200 times; the last
    // rebind, i = 199, is odd, so the parameter must end in list 12 alone.
    std::thread audio([&] {
        while (!stop.load()) manager.processController(12, 100);
    });
    for (int i = 0; i < 200; ++i) p.setRemoteCC(i % 2 ? 12 : 13);
    stop = true;
    audio.join();
    EXPECT_EQ(manager.lists[12], List{&p});
    EXPECT_TRUE(manager.lists[13].empty());
}

} // namespace
