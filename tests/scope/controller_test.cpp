// SPDX-License-Identifier: MIT
// The scope window's behaviour on a screen that records what it is told, no window: a live
// source's failure, losses and known-until time, pause and stop; files read, refused and
// cancelled; the recent files; the save dialog's type; the Capture menu; the arguments.
#include "scope/controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/files.h"
#include "capture/lirc.h"
#include "captures.h"
#include "hand_source.h"
#include "remotes/formats.h"
#include "remotes/rows.h"
#include "support/lirc_words.h"
#include "support/rc_tree.h"
#include "support/temp_folder.h"

namespace scope {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;
constexpr std::int64_t kDemoNs = 8 * kSecond;  // presses at 1.5, 4.5 and 7.5 s

// A folder whose paths are whole on this platform, as the recent files keep them.
#ifdef _WIN32
const std::string kFolder = "C:\\captures";
const std::string kSlash = "\\";
#else
const std::string kFolder = "/captures";
const std::string kSlash = "/";
#endif
std::string inFolder(const std::string& name) {
    return kFolder + kSlash + name;
}

// Everything the controller tells the window, as text, in order.
class RecordingScreen final : public ScopeScreen {
public:
    void showStatus(const std::string& text) override { status = text; }
    void showDropped(const std::string& text) override { dropped = text; }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void setTitle(const std::string& text) override { title = text; }
    void captureReplaced(std::optional<std::int64_t> span) override {
        ++replaced;
        liveSpanNs = span;
    }
    void captureGrew(std::size_t firstNewPress) override { grewFrom.push_back(firstNewPress); }
    void showProgress(const std::optional<std::string>& text) override { progress = text; }
    void setPolling(bool on) override { polling = on; }
    void recentFilesChanged() override { ++recentChanges; }
    void pausedChanged(bool paused) override { pausedShown = paused; }

    std::string status;
    std::string dropped;
    std::vector<std::string> messages;
    std::string title;
    int replaced = 0;
    std::optional<std::int64_t> liveSpanNs;
    std::vector<std::size_t> grewFrom;
    std::optional<std::string> progress;
    bool polling = false;
    int recentChanges = 0;
    bool pausedShown = false;
};

// A controller whose live sources are HandSources the test keeps hold of.
struct Fixture {
    RecordingScreen screen;
    scope_test::HandSource* source = nullptr;
    ScopeController logic{screen, [this](const std::string& port) {
                              if (port == "COM7") {
                                  throw std::runtime_error("COM7 does not exist");
                              }
                              auto made = std::make_unique<scope_test::HandSource>();
                              source = made.get();
                              return made;
                          }};
    std::vector<capture::Level> levels = scope_test::demoLevels(kDemoNs);
    std::size_t next = 0;

    void feedUntil(std::int64_t ns) {
        while (next < levels.size() && levels[next].startNs + levels[next].lengthNs <= ns) {
            source->pending.push_back(levels[next++]);
        }
        source->knownNs = ns;
        logic.poll();
    }
};

TEST(ScopeControllerLiveTest, FollowsTheSourceWithItsKnownUntilTimeAndLosses) {
    Fixture f;
    f.logic.openLive("demo");
    ASSERT_NE(f.source, nullptr);
    EXPECT_EQ(f.screen.title, "demo remote, live - Tarvik Scope");
    EXPECT_EQ(f.screen.liveSpanNs, std::optional<std::int64_t>(450 * kMs));
    EXPECT_TRUE(f.screen.polling);
    f.feedUntil(2 * kSecond);
    // The line is known past its last level: the trace reaches the known-until time.
    EXPECT_EQ(f.logic.capture().trace.endNs(), 2 * kSecond);
    EXPECT_EQ(f.logic.capture().presses.size(), 1U);
    EXPECT_EQ(f.screen.dropped, "");
    f.source->droppedLevels = 1;
    f.feedUntil(3 * kSecond);
    EXPECT_EQ(f.screen.dropped, "1 level dropped");
    f.source->droppedLevels = 7;
    f.feedUntil(5 * kSecond);
    EXPECT_EQ(f.screen.dropped, "7 levels dropped");
    EXPECT_EQ(f.logic.capture().presses.size(), 2U);
    EXPECT_EQ(f.screen.grewFrom.back(), 1U);  // the second press is the new row
    EXPECT_TRUE(f.screen.messages.empty());
}

TEST(ScopeControllerLiveTest, PauseTakesNothingAndGoingOnTakesItAll) {
    Fixture f;
    f.logic.openLive("demo");
    f.feedUntil(2 * kSecond);
    f.logic.setPaused(true);
    EXPECT_TRUE(f.screen.pausedShown);
    const int takes = f.source->takes;
    f.feedUntil(5 * kSecond);
    EXPECT_EQ(f.source->takes, takes);
    EXPECT_EQ(f.logic.capture().trace.endNs(), 2 * kSecond);
    f.logic.setPaused(false);
    EXPECT_FALSE(f.screen.pausedShown);
    EXPECT_EQ(f.logic.capture().trace.endNs(), 5 * kSecond);
}

// A source that ends, on its own or by a failure: the message says which, what it gave stays,
// the polling stops and the open press is finished.
TEST(ScopeControllerLiveTest, ASourceThatEndsSaysWhyAndKeepsWhatItGave) {
    struct Case {
        const char* name;
        std::string failure;
        std::string message;
    };
    const Case cases[] = {
        {"a failure", "COM1 went away (Input/output error)",
         "The live capture from demo remote has ended: COM1 went away (Input/output error)"},
        {"its end", "", "The live capture from demo remote has ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.logic.openLive("demo");
        f.feedUntil(1'600 * kMs);  // the first frame is in, its press still open
        EXPECT_EQ(f.logic.capture().presses.size(), 0U);
        f.source->failed = c.failure;
        f.source->ended = true;
        f.source->droppedLevels = 3;
        f.feedUntil(2 * kSecond);
        ASSERT_EQ(f.screen.messages.size(), 1U);
        EXPECT_EQ(f.screen.messages[0], c.message);
        EXPECT_EQ(f.logic.lastError(), c.message);
        EXPECT_EQ(f.screen.dropped, "3 levels dropped");
        EXPECT_FALSE(f.logic.live());
        EXPECT_FALSE(f.screen.polling);
        EXPECT_EQ(f.logic.capture().trace.endNs(), 2 * kSecond);
        EXPECT_EQ(f.logic.capture().presses.size(), 1U);
        // Nothing more is taken from a source that ended.
        f.logic.poll();
        EXPECT_EQ(f.screen.messages.size(), 1U);
    }
}

// The trace view lives in the controller: a live view shows its last 450 ms and follows the
// end; moving away stops following, End follows again, and going on after a pause too.
TEST(ScopeControllerViewTest, ALiveViewFollowsTheEndUntilMovedAway) {
    Fixture f;
    f.logic.view().setWidth(900);
    f.logic.openLive("demo");
    ViewModel& view = f.logic.view();
    EXPECT_DOUBLE_EQ(view.viewport().nsPerPixel(), 500'000.0);  // 450 ms on 900 columns
    f.feedUntil(2 * kSecond);
    EXPECT_TRUE(view.following());
    EXPECT_DOUBLE_EQ(view.viewport().lastNs(), 2.0 * kSecond);
    view.key(ViewKey::PanLeft);  // 90 columns, 45 ms
    EXPECT_FALSE(view.following());
    EXPECT_DOUBLE_EQ(view.viewport().firstNs(), 1'505.0 * kMs);
    f.feedUntil(3 * kSecond);
    EXPECT_DOUBLE_EQ(view.viewport().firstNs(), 1'505.0 * kMs);  // stays where the user put it
    view.key(ViewKey::End);
    EXPECT_TRUE(view.following());
    f.feedUntil(4 * kSecond);
    EXPECT_DOUBLE_EQ(view.viewport().lastNs(), 4.0 * kSecond);
    view.key(ViewKey::Home);
    f.logic.setPaused(true);
    f.feedUntil(5 * kSecond);
    f.logic.setPaused(false);
    EXPECT_TRUE(view.following());
    EXPECT_DOUBLE_EQ(view.viewport().lastNs(), 5.0 * kSecond);
}

// The mouse on the trace, on 8 s of the demo 1,000 columns wide zoomed in 16 times about the
// middle (0.5 ms a column from 3.75 s): a drag pans, a press that barely moves chooses a level,
// the right button sets cursor A then B, and a new capture clears the marks.
TEST(ScopeControllerViewTest, DragClickAndCursors) {
    Fixture f;
    f.logic.view().setWidth(1'000);
    f.logic.openLive("demo");
    f.feedUntil(kDemoNs);
    f.logic.stopLive();
    ViewModel& view = f.logic.view();
    view.fit();
    EXPECT_DOUBLE_EQ(view.viewport().nsPerPixel(), 8.0 * kMs);
    for (int i = 0; i < 4; ++i) {
        view.key(ViewKey::ZoomIn);
    }
    EXPECT_DOUBLE_EQ(view.viewport().firstNs(), 3'750.0 * kMs);
    struct Step {
        const char* name;
        double fromX;
        double toX;
        double firstNs;  // after it
        bool chooses;    // a level, where a drag keeps the one chosen
    };
    const Step steps[] = {
        {"a move under the slop is a click", 400, 402, 3'750.0 * kMs, true},
        {"a drag to the right shows earlier times", 400, 500, 3'700.0 * kMs, false},
        {"a drag to the left shows later times", 500, 300, 3'800.0 * kMs, false},
    };
    EXPECT_FALSE(view.marks().chosenLevel);
    std::optional<std::size_t> chosen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        view.leftDown(step.fromX);
        view.pointerMoved((step.fromX + step.toX) / 2);
        view.pointerMoved(step.toX);
        view.leftUp(step.toX);
        EXPECT_FALSE(view.dragging());
        EXPECT_DOUBLE_EQ(view.viewport().firstNs(), step.firstNs);
        EXPECT_TRUE(view.marks().chosenLevel.has_value());
        if (step.chooses) {
            chosen = view.marks().chosenLevel;
        }
        EXPECT_EQ(view.marks().chosenLevel, chosen);
    }
    view.rightDown(100);
    view.rightDown(300);
    EXPECT_EQ(view.marks().cursorA, std::optional<std::int64_t>(3'850 * kMs));
    EXPECT_EQ(view.marks().cursorB, std::optional<std::int64_t>(3'950 * kMs));
    EXPECT_NE(view.describeColumn(300).find("cursors \xCE\x94 100 ms"), std::string::npos)
        << view.describeColumn(300);
    f.logic.choosePress(1);  // the press at 4.5 s
    EXPECT_LE(view.viewport().firstNs(), 4'500.0 * kMs);
    EXPECT_GT(view.viewport().lastNs(), 4'500.0 * kMs);
    EXPECT_LT(view.viewport().spanNs(), 1.0 * kSecond);
    f.logic.openLive("demo");
    EXPECT_FALSE(view.marks().cursorA);
    EXPECT_FALSE(view.marks().chosenLevel);
}

TEST(ScopeControllerLiveTest, SourcesThatDoNotOpenSayWhy) {
    struct Case {
        const char* name;
        bool sound;
        std::string message;
    };
    const Case cases[] = {
        {"a port", false, "Cannot listen on COM7: COM7 does not exist"},
        {"no sound input", true,
         "Cannot listen to the sound input hw:1: this program has no sound input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.sound) {
            f.logic.openSound("hw:1");
        } else {
            f.logic.openLive("COM7");
        }
        ASSERT_EQ(f.screen.messages.size(), 1U);
        EXPECT_EQ(f.screen.messages[0], c.message);
        EXPECT_EQ(f.screen.replaced, 0);  // the view is as it was
        EXPECT_FALSE(f.screen.polling);
    }
}

TEST(ScopeControllerArgumentsTest, StartsWhatTheCommandLineAsks) {
    struct Case {
        const char* name;
        Arguments arguments;
        std::string title;
    };
    Arguments demo;
    demo.demo = true;
    Arguments port;
    port.port = "COM2: baud=9600";
    const Case cases[] = {
        {"nothing", {}, ""},
        {"--demo", demo, "demo remote, live - Tarvik Scope"},
        {"--port", port, "COM2: baud=9600, live - Tarvik Scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.logic.start(c.arguments);
        EXPECT_EQ(f.screen.title, c.title);
        EXPECT_EQ(f.logic.live(), !c.title.empty());
    }
}

TEST(ScopeControllerLiveTest, AKernelIrReceiverOpensOrSaysWhy) {
    enum class Device { None, Missing, SendsOnly, Receives };
    struct Case {
        const char* name;
        Device device;
        bool fromArguments;
        std::string title;    // empty: not opened
        std::string message;  // empty: none
    };
    const Case cases[] = {
        {"no receivers in this program", Device::None, false, "",
         "Cannot listen to /dev/lirc3: this program has no kernel IR receivers"},
        {"no such device", Device::Missing, false, "",
         "Cannot listen to /dev/lirc3: /dev/lirc3: no such device"},
        {"a device that only sends", Device::SendsOnly, false, "",
         "Cannot listen to /dev/lirc3: /dev/lirc3: the device only sends: it cannot receive "
         "(features 0x00000702)"},
        {"a receiver, from the menu", Device::Receives, false, "/dev/lirc3, live - Tarvik Scope",
         ""},
        {"a receiver, from --lirc", Device::Receives, true, "/dev/lirc3, live - Tarvik Scope", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.device != Device::None) {
            f.logic.setLircOpener([&c](const std::string& path) {
                if (c.device == Device::Missing) {
                    throw capture::LircError(path + ": no such device");
                }
                auto device = std::make_unique<tarvik_test::WordDevice>();
                device->devicePath = path;
                if (c.device == Device::SendsOnly) {
                    device->answers[capture::LircQuery::Features] = 0x0000'0702;
                }
                return device;
            });
        }
        EXPECT_EQ(f.logic.kernelIr(), c.device != Device::None);
        if (c.fromArguments) {
            Arguments arguments;
            arguments.lircDevice = "/dev/lirc3";
            f.logic.start(arguments);
        } else {
            f.logic.openLirc("/dev/lirc3");
        }
        EXPECT_EQ(f.screen.title, c.title);
        EXPECT_EQ(f.logic.live(), !c.title.empty());
        EXPECT_EQ(f.screen.polling, !c.title.empty());
        EXPECT_EQ(f.screen.messages, c.message.empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.message});
        f.logic.stopLive();
        EXPECT_FALSE(f.screen.polling);
    }
}

TEST(ScopeControllerLiveTest, TheKernelIrReceiversToChooseAmong) {
    const tarvik_test::TempFolder none;
    const tarvik_test::TempFolder some;
    tarvik_test::addRcReceiver(some.path(), "rc0", "nec", "DRV_NAME=vendor-sender\n");
    tarvik_test::addRcReceiver(some.path(), "rc1", "rc-5 nec [lirc]", "DRV_NAME=gpio-ir\n",
                               "lirc1");
    tarvik_test::addRcReceiver(some.path(), "rc2", "rc-6 [lirc]", "DRV_NAME=mceusb\n", "lirc2");
    struct Case {
        const char* name;
        std::string root;
        std::vector<std::string> devices;
    };
    const Case cases[] = {
        {"none listed: the usual first, to be typed over", none.path().string(), {"/dev/lirc0"}},
        {"those with a lirc device, in order", some.path().string(), {"/dev/lirc1", "/dev/lirc2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kernelIrReceivers(c.root), c.devices) << c.name;
    }
}

// A stream of the demo's levels, or one that fails, or one that never ends.
class TestStream final : public capture::LevelStream {
public:
    enum class Kind { Demo, Broken, Endless };
    explicit TestStream(Kind kind) : kind_(kind), levels_(scope_test::demoLevels(kDemoNs)) {}
    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        if (kind_ == Kind::Broken) {
            throw capture::ReadError("broken.txt: line 3: not a level");
        }
        if (kind_ == Kind::Endless) {
            out.push_back({static_cast<std::int16_t>(n_ % 2), n_ * kMs, kMs});
            ++n_;
            return true;
        }
        for (; next_ < levels_.size() && max > 0; --max) {
            out.push_back(levels_[next_++]);
        }
        return next_ < levels_.size() || !out.empty();
    }
    const capture::CaptureInfo& info() const override { return info_; }

private:
    Kind kind_;
    std::vector<capture::Level> levels_;
    std::size_t next_ = 0;
    std::int64_t n_ = 0;
    capture::CaptureInfo info_{"file", "test", 1'000};
};

FileOpener testOpener(TestStream::Kind kind) {
    return [kind](const std::string&, const std::atomic<bool>*) {
        return std::make_unique<TestStream>(kind);
    };
}

TEST(ScopeControllerFileTest, AFileReadIsShownListedAndRemembered) {
    Fixture f;
    f.logic.setOpener(testOpener(TestStream::Kind::Demo));
    f.logic.openFile(inFolder("demo.txt"));
    EXPECT_TRUE(f.screen.polling);
    EXPECT_TRUE(f.screen.progress.has_value());
    f.logic.finishLoading();
    EXPECT_FALSE(f.screen.progress.has_value());
    EXPECT_FALSE(f.screen.polling);
    EXPECT_EQ(f.screen.title, "demo.txt - Tarvik Scope");
    EXPECT_EQ(f.logic.capture().presses.size(), 3U);
    EXPECT_EQ(f.screen.status, inFolder("demo.txt") + ": 3 key presses, 6 frames, 125 levels");
    EXPECT_EQ(f.logic.recentFiles(), std::vector<std::string>{inFolder("demo.txt")});
    EXPECT_EQ(f.logic.lastFolder(), kFolder);
    EXPECT_TRUE(f.screen.messages.empty());
}

TEST(ScopeControllerFileTest, AFileThatCannotBeReadOrIsCancelledLeavesTheViewAsItWas) {
    struct Case {
        const char* name;
        TestStream::Kind kind;
        bool cancel;
        std::string status;
        std::size_t messages;
    };
    const Case cases[] = {
        {"unreadable", TestStream::Kind::Broken, false,
         "Cannot open /c/broken.txt: broken.txt: line 3: not a level", 1},
        {"cancelled", TestStream::Kind::Endless, true,
         "Reading /c/broken.txt cancelled; the view is as it was", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.logic.setOpener(testOpener(c.kind));
        f.logic.openFile("/c/broken.txt");
        if (c.cancel) {
            f.logic.openFile("/c/other.txt");  // refused while the first is read
            ASSERT_EQ(f.screen.messages.size(), 1U);
            EXPECT_EQ(f.screen.messages[0],
                      "Cannot open /c/other.txt: /c/broken.txt is still being read");
            f.screen.messages.clear();
            f.logic.cancelLoading();
        }
        f.logic.finishLoading();
        EXPECT_EQ(f.logic.status(), c.status);
        EXPECT_EQ(f.screen.messages.size(), c.messages);
        EXPECT_EQ(f.screen.replaced, 0);
        EXPECT_TRUE(f.logic.recentFiles().empty());
    }
}

// A file's reader inside one long read: it gives levels until its stop flag is raised and
// then throws capture::Stopped, as the file readers do; or, held, it waits for the test
// however the flag stands. What it was given and whether it is still reading are the test's.
struct ReaderWatch {
    std::atomic<const std::atomic<bool>*> stop{nullptr};
    std::atomic<bool> reading{false};  // inside its read
    std::atomic<bool> held{false};
    std::atomic<bool> gone{false};
};

class StoppableStream final : public capture::LevelStream {
public:
    StoppableStream(std::shared_ptr<ReaderWatch> watch, const std::atomic<bool>* stop)
        : watch_(std::move(watch)), stop_(stop) {
        watch_->stop = stop;
    }
    ~StoppableStream() override { watch_->gone = true; }
    bool read(std::vector<capture::Level>& out, std::size_t /*max*/) override {
        // One read that does not return by itself: only the flag (or the test) ends it.
        watch_->reading = true;
        while (watch_->held.load() || !stop_->load()) {
            std::this_thread::yield();
        }
        out.push_back({1, 0, kMs});
        throw capture::Stopped("stopped");
    }
    const capture::CaptureInfo& info() const override { return info_; }

private:
    std::shared_ptr<ReaderWatch> watch_;
    const std::atomic<bool>* stop_;
    capture::CaptureInfo info_{"file", "test", 1'000};
};

void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) {
        std::this_thread::yield();
    }
}

// Cancel, a stop request from another thread (a signal's watcher) and closing raise the one
// flag the file's reader checks inside its read, and the reader's Stopped is a cancel.
TEST(ScopeControllerStopTest, CancelStopAndCloseRaiseTheReadersOwnFlag) {
    enum class How { Cancel, StopFromAnotherThread, Close };
    struct Case {
        const char* name;
        How how;
    };
    const Case cases[] = {
        {"Cancel", How::Cancel},
        {"a stop signal", How::StopFromAnotherThread},
        {"closing", How::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto watch = std::make_shared<ReaderWatch>();
        auto f = std::make_unique<Fixture>();
        f->logic.setOpener([watch](const std::string&, const std::atomic<bool>* stop) {
            return std::make_unique<StoppableStream>(watch, stop);
        });
        f->logic.openFile("/c/long.sr");
        waitFor(watch->reading);
        ASSERT_NE(watch->stop.load(), nullptr);
        EXPECT_FALSE(watch->stop.load()->load());
        switch (c.how) {
            case How::Cancel:
                f->logic.cancelLoading();
                break;
            case How::StopFromAnotherThread:
                std::thread([&f] { f->logic.requestStop(); }).join();
                break;
            case How::Close:
                f.reset();
                waitFor(watch->gone);
                continue;
        }
        f->logic.finishLoading();
        EXPECT_TRUE(watch->gone.load());
        EXPECT_EQ(f->logic.status(), "Reading /c/long.sr cancelled; the view is as it was");
        EXPECT_TRUE(f->screen.messages.empty());
        EXPECT_FALSE(f->screen.polling);
    }
}

// Closing never waits for a reader that has not yet looked at its flag: the controller goes
// at once and the read ends on its own when it does.
TEST(ScopeControllerStopTest, ClosingNeverWaitsForTheReader) {
    const auto watch = std::make_shared<ReaderWatch>();
    watch->held = true;
    auto f = std::make_unique<Fixture>();
    f->logic.setOpener([watch](const std::string&, const std::atomic<bool>* stop) {
        return std::make_unique<StoppableStream>(watch, stop);
    });
    f->logic.openFile("/c/long.sr");
    waitFor(watch->reading);
    f.reset();  // would never return if it joined the held reader
    EXPECT_FALSE(watch->gone.load());
    EXPECT_TRUE(watch->stop.load()->load());  // the flag the reader sees is raised
    watch->held = false;
    waitFor(watch->gone);
}

// A stop asked for before a live capture's poll ends the capture there; one asked for before
// a file is opened stops its read at once.
TEST(ScopeControllerStopTest, AStopEndsTheLiveCaptureAndAnyLaterRead) {
    Fixture f;
    f.logic.openLive("demo");
    f.feedUntil(2 * kSecond);
    f.logic.requestStop();
    f.logic.poll();
    EXPECT_FALSE(f.logic.live());
    const auto watch = std::make_shared<ReaderWatch>();
    f.logic.setOpener([watch](const std::string&, const std::atomic<bool>* stop) {
        return std::make_unique<StoppableStream>(watch, stop);
    });
    f.logic.openFile("/c/late.sr");
    f.logic.finishLoading();
    EXPECT_EQ(f.logic.status(), "Reading /c/late.sr cancelled; the view is as it was");
}

TEST(ScopeControllerFileTest, ARemoteFilesPressesAreNamedByTheirKeys) {
    const tarvik_test::TempFolder folder;
    const std::string path = (folder.path() / "tv.ir").string();
    const remotes::Remote remote{
        "tv",
        {{"POWER", remotes::frameOf({"NEC", 0x04, 0x08, std::nullopt, std::nullopt}), {}},
         {"VOL_UP", remotes::frameOf({"RC-5", 5, 12, std::nullopt, 1}), {}}}};
    std::ofstream(path, std::ios::binary)
        << remotes::writeRemote(remote, remotes::Format::Flipper).text;
    Fixture f;  // the program's own opener: remote files as well as captures
    f.logic.openFile(path);
    f.logic.finishLoading();
    ASSERT_TRUE(f.screen.messages.empty()) << f.screen.messages.front();
    struct Row {
        std::string time;
        std::string protocol;
        std::string resultLine;
    };
    const Row expected[] = {
        {"0.100 s", "NEC", "POWER"},
        {"0.368 s", "RC-5", "VOL_UP  Ctr =  1 Adr =  5 DAT =  12"},
    };
    ASSERT_EQ(f.logic.capture().presses.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const KeyPressRow row = f.logic.pressRow(i);
        EXPECT_EQ(row.time, expected[i].time) << i;
        EXPECT_EQ(row.protocol, expected[i].protocol) << i;
        EXPECT_EQ(row.resultLine, expected[i].resultLine) << i;
    }
}

TEST(ScopeControllerFileTest, RecentFilesKeepTheNewestEightOnce) {
    const auto paths = [](const std::string& names) {
        std::vector<std::string> out;
        for (char name : names) {
            out.push_back(name == '-' ? std::string() : inFolder(std::string(1, name)));
        }
        return out;
    };
    Fixture f;
    f.logic.setRecentFiles(paths("aba-cdefghi"));  // a repeat and an empty one left out
    EXPECT_EQ(f.logic.recentFiles(), paths("abcdefgh"));
    f.logic.setOpener(testOpener(TestStream::Kind::Demo));
    f.logic.openFile(inFolder("d"));
    f.logic.finishLoading();
    EXPECT_EQ(f.logic.recentFiles(), paths("dabcefgh"));
    f.logic.openFile(inFolder("z"));
    f.logic.finishLoading();
    EXPECT_EQ(f.logic.recentFiles(), paths("zdabcefg"));  // the oldest goes
}

TEST(ScopeControllerSaveTest, TheTypeChosenAddsItsExtension) {
    struct Case {
        std::string typed;
        SaveType type;
        std::string saved;
    };
    const Case cases[] = {
        {"/c/capture", SaveType::Vcd, "/c/capture.vcd"},
        {"/c/capture", SaveType::Session, "/c/capture.sr"},
        {"/c/capture", SaveType::TraceText, "/c/capture.txt"},
        {"/c/capture.vcd", SaveType::Vcd, "/c/capture.vcd"},
        {"/c/capture.SR", SaveType::Vcd, "/c/capture.SR"},          // the name typed stands
        {"/c/v1.2", SaveType::Session, "/c/v1.2.sr"},               // a dot is not a type
        {"C:\\c.vcd\\take", SaveType::Vcd, "C:\\c.vcd\\take.vcd"},  // nor is a folder's
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withExtension(c.typed, c.type), c.saved) << c.typed;
    }
}

TEST(ScopeControllerMenuTest, TheCaptureMenuIsTheSameTableForEveryView) {
    const auto texts = [](bool sound, bool kernelIr) {
        std::vector<std::string> out;
        for (const MenuItem& item : captureMenu(sound, kernelIr)) {
            out.emplace_back(item.text);
        }
        return out;
    };
    struct Case {
        bool sound;
        bool kernelIr;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {true,
         true,
         {"&Demo remote, live", "Listen to a &port\u2026", "Listen to a &sound input\u2026",
          "&Kernel IR receiver\u2026", "P&ause", "S&top", "&Cancel reading"}},
        {true,
         false,
         {"&Demo remote, live", "Listen to a &port\u2026", "Listen to a &sound input\u2026",
          "P&ause", "S&top", "&Cancel reading"}},
        {false,
         true,
         {"&Demo remote, live", "Listen to a &port\u2026", "&Kernel IR receiver\u2026", "P&ause",
          "S&top", "&Cancel reading"}},
        {false,
         false,
         {"&Demo remote, live", "Listen to a &port\u2026", "P&ause", "S&top", "&Cancel reading"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(c.sound, c.kernelIr), c.texts) << c.sound << c.kernelIr;
    }
}

}  // namespace
}  // namespace scope
