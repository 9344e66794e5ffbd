// SPDX-License-Identifier: MIT
// The scope window's behaviour without a toolkit, the same for its Qt and its Win32 view:
// files read on a worker thread with progress and Cancel, live sources polled (their failure,
// their losses, the time they are known up to), pause and stop, saving with the type chosen,
// the recent files, the menus as tables, the program's arguments, and the trace view's
// state (ViewModel); on a ScopeScreen that the window implements.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/level.h"
#include "reading/lirc_source.h"
#include "reading/live_source.h"
#include "reading/reading.h"
#include "scope/arguments.h"
#include "scope/key_press_list.h"
#include "scope/scene.h"
#include "scope/session.h"
#include "scope/view_model.h"

namespace audio {
class SoundInput;
}

namespace scope {

// What the controller asks of a window.
class ScopeScreen {
public:
    virtual ~ScopeScreen() = default;
    // The status line's main text.
    virtual void showStatus(const std::string& text) = 0;
    // The status line's count of what a live capture lost; empty when nothing was.
    virtual void showDropped(const std::string& text) = 0;
    // An error the user must see: the status line says it too.
    virtual void showMessage(const std::string& text) = 0;
    virtual void setTitle(const std::string& title) = 0;
    // A new capture is shown: the press list starts again, the view fits it (or, live,
    // shows the last liveSpanNs).
    virtual void captureReplaced(std::optional<std::int64_t> liveSpanNs) = 0;
    // The capture grew: new levels, and presses from firstNewPress on.
    virtual void captureGrew(std::size_t firstNewPress) = 0;
    // A read's progress ("12 345 levels") with its Cancel; nothing hides both.
    virtual void showProgress(const std::optional<std::string>& text) = 0;
    // Whether the window's timer should call ScopeController::poll every kPollMs.
    virtual void setPolling(bool on) = 0;
    virtual void recentFilesChanged() = 0;
    virtual void pausedChanged(bool paused) = 0;
};

// What a menu item of the Capture menu does.
enum class CaptureCommand : std::uint8_t {
    Demo,
    Port,
    Sound,
    KernelIr,
    Pause,
    Stop,
    CancelReading
};

struct MenuItem {
    CaptureCommand command;
    std::string_view text;      // with & before the access key
    std::string_view shortcut;  // as the menu shows it ("Space"), or empty
};

// The Capture menu, top to bottom; a new live source is one more row. The sound input's row
// only where the program has one, the kernel IR receiver's only where the system has them.
std::vector<MenuItem> captureMenu(bool soundInput, bool kernelIr);

// The kernel IR receivers to choose among, as /sys/class/rc under sysfsRoot lists them; the
// first device's usual path when it lists none, so that the choice can still be typed in.
std::vector<std::string> kernelIrReceivers(const std::string& sysfsRoot = "/sys");

// The types the save dialog offers, in its order.
enum class SaveType : std::uint8_t { Vcd, Session, TraceText };
struct SaveTypeRow {
    SaveType type;
    std::string_view name;       // "VCD"
    std::string_view extension;  // ".vcd"
};
const std::vector<SaveTypeRow>& saveTypes();
// The path the capture goes to when the user named `path` with `type` chosen: the type's
// extension added unless the name already ends in one of a capture file.
std::string withExtension(const std::string& path, SaveType type);

// What opens a file as a stream: the reading's unless a test sets another.
using FileOpener = std::function<std::unique_ptr<capture::LevelStream>(
    const std::string& path, const std::atomic<bool>* stop)>;

class ScopeController {
public:
    static constexpr int kPollMs = 15;  // well inside the 50 ms a level may take to show
    static constexpr std::size_t kRecentFiles = 8;
    // Live, a frame and its repeat (about 150 ms) fill a third of the view.
    static constexpr std::int64_t kLiveSpanNs = 450'000'000;

    ScopeController(ScopeScreen& screen, LiveSourceFactory liveFactory);
    ~ScopeController();  // cancels a read, never waiting for it, and ends a live capture
    ScopeController(const ScopeController&) = delete;
    ScopeController& operator=(const ScopeController&) = delete;

    void setSoundInput(std::shared_ptr<audio::SoundInput> input) { sound_ = std::move(input); }
    const std::shared_ptr<audio::SoundInput>& soundInput() const { return sound_; }
    void setOpener(FileOpener opener) { opener_ = std::move(opener); }
    // What opens a kernel IR receiver by its path; none by default, and the Capture menu
    // then has no row for one.
    void setLircOpener(reading::LircOpener open) { lircOpener_ = std::move(open); }
    bool kernelIr() const { return static_cast<bool>(lircOpener_); }

    // What the command line asked for: a file, the demo, a port, a sound input or a kernel
    // IR receiver.
    void start(const Arguments& arguments);

    void openFile(const std::string& path);
    bool loading() const { return job_ != nullptr; }
    void cancelLoading();
    // From any thread, a signal's watcher too: ends a read at the reader's next check of its
    // stop flag (the same flag Cancel raises) and a live capture at the next poll.
    void requestStop();
    // Waits for a read to end and shows what it gave (tests only: a window never waits).
    void finishLoading();

    void openLive(const std::string& port);
    void openSound(const std::string& device);
    // A kernel IR receiver: its /dev/lircN, or empty for the first the kernel lists. Each
    // call opens the device anew, so that a receiver plugged in again is found.
    void openLirc(const std::string& device);
    bool live() const { return live_ != nullptr; }
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void stopLive();

    // The window's timer: a read's progress and end, a live source's new levels.
    void poll();

    void saveTo(const std::string& path);
    void saveAs(const std::string& path, SaveType type) { saveTo(withExtension(path, type)); }

    const Capture& capture() const { return *capture_; }
    // The trace view's state: what it shows, the marks, dragging and following.
    ViewModel& view() { return view_; }
    const ViewModel& view() const { return view_; }
    // The press list's row chosen: the view shows that press.
    void choosePress(std::size_t index);
    // The press list's row `index`, named by its key where a remote file gave it one.
    KeyPressRow pressRow(std::size_t index) const;
    const std::vector<std::string>& recentFiles() const { return recent_; }
    void setRecentFiles(std::vector<std::string> files);
    const std::string& lastFolder() const { return lastFolder_; }
    void setLastFolder(std::string folder) { lastFolder_ = std::move(folder); }
    // What the status line says of the capture shown, the line as decoded or as recorded.
    std::string summary(bool asRecorded) const;
    // The status line as last set.
    const std::string& status() const { return status_; }
    const std::string& lastError() const { return lastError_; }

private:
    void say(const std::string& text);
    void fail(const std::string& text);
    void setCapture(std::unique_ptr<Capture> capture, const std::string& title,
                    std::optional<std::int64_t> liveSpanNs);
    void loadFinished();
    // A live source as it opened, with the name messages give it.
    struct OpenedSource {
        std::unique_ptr<reading::LiveSource> source;
        std::string name;
    };
    // Opens a live source through `open`, or says why not: "CANNOT: WHY" (busy reading a
    // file, the program has none of this kind, or what `open` threw).
    void listen(const std::string& cannot, bool available, const std::string& unavailable,
                const std::function<OpenedSource()>& open);
    void startLive(std::unique_ptr<reading::LiveSource> source, const std::string& name);
    void pollLive();
    void rememberFile(const std::string& path);
    void updatePolling();

    ScopeScreen& screen_;
    LiveSourceFactory liveFactory_;
    std::shared_ptr<audio::SoundInput> sound_;
    FileOpener opener_;
    reading::LircOpener lircOpener_;
    std::unique_ptr<Capture> capture_;
    ViewModel view_;

    // A file's read on its worker thread, shared with it: a controller that goes while the
    // reader has not yet seen its stop flag leaves the read to end on its own.
    struct LoadJob {
        LoadProgress progress;  // progress.cancel is the reader's stop flag
        std::atomic<bool> done{false};
        std::unique_ptr<Capture> loaded;
        std::string error;
    };
    std::shared_ptr<LoadJob> job_;  // set and cleared on the window's thread
    std::mutex jobMutex_;           // for requestStop from another thread
    std::thread loader_;
    std::string loadingPath_;
    std::atomic<bool> stopRequested_{false};

    std::unique_ptr<reading::LiveSource> live_;
    std::string liveName_;   // what the live capture is from, as messages name it
    std::string shownName_;  // the file or live source shown
    std::unique_ptr<reading::Reading> liveReading_;
    reading::LiveBlock liveBlock_;
    bool paused_ = false;

    std::vector<std::string> recent_;
    std::string lastFolder_;
    std::string status_;
    std::string lastError_;
};

// The file's name without its folder, and its folder.
std::string fileNameOf(const std::string& path);
std::string folderOf(const std::string& path);

}  // namespace scope
