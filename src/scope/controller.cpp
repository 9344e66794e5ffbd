// SPDX-License-Identifier: MIT
// The scope window's behaviour without a toolkit.
#include "scope/controller.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "audio/sound_input.h"
#include "capture/files.h"
#include "capture/rc_sysfs.h"
#include "reading/sound_source.h"
#include "remotes/remote_capture.h"

namespace scope {

namespace {

constexpr char kDemoName[] = "demo";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// The path as the recent files keep it: whole, so that it opens from anywhere. UTF-8 on
// every platform.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) {
        return path;
    }
    const std::u8string text = full.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

std::vector<MenuItem> captureMenu(bool soundInput, bool kernelIr) {
    std::vector<MenuItem> items = {
        {CaptureCommand::Demo, "&Demo remote, live", ""},
        {CaptureCommand::Port, "Listen to a &port\u2026", ""},
    };
    if (soundInput) {
        items.push_back({CaptureCommand::Sound, "Listen to a &sound input\u2026", ""});
    }
    if (kernelIr) {
        items.push_back({CaptureCommand::KernelIr, "&Kernel IR receiver\u2026", ""});
    }
    items.push_back({CaptureCommand::Pause, "P&ause", "Space"});
    items.push_back({CaptureCommand::Stop, "S&top", ""});
    items.push_back({CaptureCommand::CancelReading, "&Cancel reading", "Esc"});
    return items;
}

std::vector<std::string> kernelIrReceivers(const std::string& sysfsRoot) {
    std::vector<std::string> devices;
    try {
        for (const capture::RcReceiver& receiver : capture::listReceivers(sysfsRoot)) {
            if (!receiver.lircDevice.empty()) {
                devices.push_back(receiver.lircDevice);
            }
        }
    } catch (const std::exception&) {
        // A device typed in still opens, or says why it does not.
    }
    if (devices.empty()) {
        devices.emplace_back("/dev/lirc0");
    }
    return devices;
}

const std::vector<SaveTypeRow>& saveTypes() {
    static const std::vector<SaveTypeRow> kTypes = {
        {SaveType::Vcd, "VCD", ".vcd"},
        {SaveType::Session, "sigrok session", ".sr"},
        {SaveType::TraceText, "Trace text", ".txt"},
    };
    return kTypes;
}

std::string withExtension(const std::string& path, SaveType type) {
    const std::string name = lowered(fileNameOf(path));
    for (const SaveTypeRow& row : saveTypes()) {
        if (name.size() > row.extension.size() && name.ends_with(row.extension)) {
            return path;  // the user named the type: that name stands
        }
    }
    for (const SaveTypeRow& row : saveTypes()) {
        if (row.type == type) {
            return path + std::string(row.extension);
        }
    }
    return path;
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

ScopeController::ScopeController(ScopeScreen& screen, LiveSourceFactory liveFactory)
    : screen_(screen),
      liveFactory_(std::move(liveFactory)),
      // Cancel also ends a long read inside the file's reader.
      opener_([](const std::string& path, const std::atomic<bool>* stop) {
          return openScopeFile(path, stop);
      }),
      capture_(std::make_unique<Capture>()),
      view_(*capture_) {}

ScopeController::~ScopeController() {
    if (job_) {
        job_->progress.cancel = true;
    }
    if (loader_.joinable()) {
        // A read that has ended is joined; one still inside its reader ends at the reader's
        // next check of the stop flag, on its own: closing never waits for a file.
        if (job_ && job_->done.load()) {
            loader_.join();
        } else {
            loader_.detach();
        }
    }
    if (live_) {
        live_->stop();
    }
}

void ScopeController::requestStop() {
    stopRequested_ = true;
    const std::lock_guard<std::mutex> lock(jobMutex_);
    if (job_) {
        job_->progress.cancel = true;
    }
}

void ScopeController::start(const Arguments& arguments) {
    if (!arguments.files.empty()) {
        openFile(arguments.files.front());
    } else if (arguments.demo) {
        openLive(kDemoName);
    } else if (arguments.port) {
        openLive(*arguments.port);
    } else if (arguments.audioDevice) {
        openSound(*arguments.audioDevice);
    } else if (arguments.lircDevice) {
        openLirc(*arguments.lircDevice);
    }
}

void ScopeController::say(const std::string& text) {
    status_ = text;
    screen_.showStatus(text);
}

void ScopeController::fail(const std::string& text) {
    status_ = text;
    lastError_ = text;
    screen_.showMessage(text);
}

void ScopeController::setCapture(std::unique_ptr<Capture> capture, const std::string& title,
                                 std::optional<std::int64_t> liveSpanNs) {
    capture_ = std::move(capture);
    view_.setCapture(*capture_, liveSpanNs);
    screen_.setTitle(title.empty() ? "Tarvik Scope" : title + " - Tarvik Scope");
    screen_.captureReplaced(liveSpanNs);
    screen_.showDropped(droppedText(*capture_));
}

void ScopeController::openFile(const std::string& path) {
    if (loading()) {
        fail("Cannot open " + path + ": " + loadingPath_ + " is still being read");
        return;
    }
    stopLive();
    loadingPath_ = path;
    auto job = std::make_shared<LoadJob>();
    job->progress.cancel = stopRequested_.load();
    {
        const std::lock_guard<std::mutex> lock(jobMutex_);
        job_ = job;
    }
    screen_.showProgress(reading::counted(0, "level", "levels"));
    say("Reading " + path);
    // The thread holds the job and its own copy of the opener: it needs nothing of this.
    loader_ = std::thread([job, opener = opener_, path] {
        try {
            auto capture = std::make_unique<Capture>();
            // Cancel, closing and a stop signal all raise this one flag, which the file's
            // reader checks inside a long read and loadCapture between blocks.
            std::unique_ptr<capture::LevelStream> stream = opener(path, &job->progress.cancel);
            if (loadCapture(*stream, *capture, job->progress)) {
                job->loaded = std::move(capture);
            }
        } catch (const capture::Stopped&) {
            // Stopped inside the file's reader: as a cancel between blocks.
        } catch (const std::exception& e) {
            job->error = e.what();
        }
        job->done = true;
    });
    updatePolling();
}

void ScopeController::cancelLoading() {
    if (job_) {
        job_->progress.cancel = true;
    }
}

void ScopeController::finishLoading() {
    if (loader_.joinable()) {
        loader_.join();
        loadFinished();
    }
}

void ScopeController::loadFinished() {
    // Only once the read has ended: the thread has nothing left to do but return.
    if (loader_.joinable()) {
        loader_.join();
    }
    std::shared_ptr<LoadJob> job;
    {
        const std::lock_guard<std::mutex> lock(jobMutex_);
        job = std::move(job_);
        job_.reset();
    }
    screen_.showProgress(std::nullopt);
    updatePolling();
    const std::string path = loadingPath_;
    if (!job->error.empty()) {
        fail("Cannot open " + path + ": " + job->error);
        return;
    }
    if (!job->loaded) {
        say("Reading " + path + " cancelled; the view is as it was");
        return;
    }
    lastFolder_ = folderOf(absolutePath(path));
    rememberFile(absolutePath(path));
    shownName_ = path;
    setCapture(std::move(job->loaded), fileNameOf(path), std::nullopt);
    say(loadedText(path, *capture_));
}

void ScopeController::listen(const std::string& cannot, bool available,
                             const std::string& unavailable,
                             const std::function<OpenedSource()>& open) {
    if (loading()) {
        fail(cannot + " while " + loadingPath_ + " is being read");
        return;
    }
    if (!available) {
        fail(cannot + ": " + unavailable);
        return;
    }
    OpenedSource opened;
    try {
        opened = open();
    } catch (const std::exception& e) {
        fail(cannot + ": " + e.what());
        return;
    }
    startLive(std::move(opened.source), opened.name);
}

void ScopeController::openLive(const std::string& port) {
    listen("Cannot listen on " + port, static_cast<bool>(liveFactory_),
           "this program has no live sources", [&] {
               return OpenedSource{liveFactory_(port), port == kDemoName ? "demo remote" : port};
           });
}

void ScopeController::openSound(const std::string& device) {
    const std::string name = "the sound input " + device;
    listen("Cannot listen to " + name, sound_ != nullptr, "this program has no sound input", [&] {
        reading::SoundSetup setup;
        setup.device = device;
        return OpenedSource{std::make_unique<reading::SoundSource>(*sound_, setup), name};
    });
}

void ScopeController::openLirc(const std::string& device) {
    const std::string name = device.empty() ? "the first kernel IR receiver" : device;
    listen("Cannot listen to " + name, static_cast<bool>(lircOpener_),
           "this program has no kernel IR receivers", [&] {
               reading::LircRequest request;
               request.device = reading::lircDevicePath(device);
               auto source =
                   std::make_unique<reading::LircSource>(lircOpener_(request.device), request);
               return OpenedSource{std::move(source), request.device};
           });
}

void ScopeController::startLive(std::unique_ptr<reading::LiveSource> source,
                                const std::string& name) {
    stopLive();
    auto capture = std::make_unique<Capture>();
    capture->info = source->info();
    live_ = std::move(source);
    liveName_ = name;
    shownName_ = name;
    liveReading_ = liveReading();
    liveBlock_ = {};
    setCapture(std::move(capture), name + ", live", kLiveSpanNs);
    say("Listening to " + name);
    setPaused(false);
    updatePolling();
}

void ScopeController::poll() {
    if (loading() && job_->done.load()) {
        loadFinished();
    } else if (loading()) {
        screen_.showProgress(reading::counted(job_->progress.levels.load(), "level", "levels"));
    }
    if (stopRequested_.load() && live_) {
        stopLive();
        return;
    }
    pollLive();
}

void ScopeController::pollLive() {
    if (!live_ || paused_) {
        return;
    }
    const std::size_t before = capture_->presses.size();
    addLive(*live_, *capture_, *liveReading_, liveBlock_);
    view_.captureGrew();
    screen_.captureGrew(before);
    screen_.showDropped(droppedText(*capture_));
    if (liveBlock_.ended) {
        // The capture ends where the source did; what it gave stays in view. The failure
        // came with the source's last levels.
        const std::string failure = liveBlock_.failure;
        const std::string name = liveName_;
        stopLive();
        fail(failure.empty() ? "The live capture from " + name + " has ended"
                             : "The live capture from " + name + " has ended: " + failure);
    }
}

void ScopeController::setPaused(bool paused) {
    const bool changed = paused_ != paused;
    paused_ = paused;
    if (!paused) {
        view_.end();  // going on: the view follows the newest levels again
    }
    if (changed || !paused) {
        screen_.pausedChanged(paused);
    }
    if (!paused && live_) {
        // Going on: what came in meanwhile is taken at once.
        pollLive();
    }
}

void ScopeController::stopLive() {
    if (live_) {
        // The presses still open are finished with what was captured.
        const std::size_t before = capture_->presses.size();
        endLive(*capture_, *liveReading_);
        live_.reset();
        liveReading_.reset();
        view_.captureGrew();
        screen_.captureGrew(before);
    }
    updatePolling();
}

void ScopeController::updatePolling() {
    screen_.setPolling(loading() || live_ != nullptr);
}

void ScopeController::saveTo(const std::string& path) {
    try {
        saveCapture(*capture_, path);
        lastFolder_ = folderOf(path);
        say("Saved " + reading::counted(capture_->recordedTrace().size(), "level", "levels") +
            " to " + path);
    } catch (const std::exception& e) {
        fail("Cannot save " + path + ": " + e.what());
    }
}

void ScopeController::choosePress(std::size_t index) {
    if (index < capture_->presses.size()) {
        const protocols::KeyPress& press = capture_->presses[index];
        view_.showSpan(press.startNs, press.endNs);
    }
}

KeyPressRow ScopeController::pressRow(std::size_t index) const {
    const protocols::KeyPress& press = capture_->presses.at(index);
    return keyPressRow(press, remotes::keyNameAt(capture_->keys, press.startNs));
}

std::string ScopeController::summary(bool asRecorded) const {
    return asRecorded ? recordedText(*capture_) : loadedText(shownName_, *capture_);
}

void ScopeController::setRecentFiles(std::vector<std::string> files) {
    recent_.clear();
    for (std::string& file : files) {
        if (recent_.size() < kRecentFiles && !file.empty() &&
            std::find(recent_.begin(), recent_.end(), file) == recent_.end()) {
            recent_.push_back(std::move(file));
        }
    }
    screen_.recentFilesChanged();
}

void ScopeController::rememberFile(const std::string& path) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > kRecentFiles) {
        recent_.resize(kRecentFiles);
    }
    screen_.recentFilesChanged();
}

}  // namespace scope
