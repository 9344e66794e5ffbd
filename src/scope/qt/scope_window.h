// SPDX-License-Identifier: MIT
// The scope's main window in Qt: the trace view, the key-press list beside it, a menu bar
// and a status bar; files opened on a worker thread with progress and cancel, saved through
// the capture library, exported as pictures; live sources followed as they grow.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "reading/lirc_source.h"
#include "scope/scene.h"
#include "scope/session.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace audio {
class SoundInput;
}

namespace scope::qt {

class ScopeView;

class ScopeWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ScopeWindow(LiveSourceFactory liveFactory, QWidget* parent = nullptr);
    ~ScopeWindow() override;

    // Starts reading a file on the worker thread; the window goes on meanwhile.
    void openFile(const QString& path);
    // Starts a live capture: "demo" or a port text.
    void openLive(const QString& port);
    // The sound system whose inputs the window can listen to; none by default.
    void setSoundInput(std::shared_ptr<audio::SoundInput> input) { soundInput_ = std::move(input); }
    // Starts a live capture from a sound input: "default" or a device's name.
    void openSound(const QString& device);
    // What opens a kernel IR receiver by its path; none by default.
    void setLircOpener(reading::LircOpener open) { lircOpener_ = std::move(open); }
    // Starts a live capture from a kernel IR receiver: its /dev/lircN, or empty for the first
    // receiver the kernel lists. Each call opens the device anew, so that a receiver plugged
    // in again is found.
    void openLirc(const QString& device);
    void saveTo(const QString& path);
    void exportTo(const QString& path);

    bool loading() const { return loader_.joinable(); }
    void cancelLoading();
    void setPaused(bool paused);
    // Takes a live source's new levels now, as the timer does.
    void pollLive();

    // What opens a file as a stream: the reading's unless a test sets another.
    using Opener = std::function<std::unique_ptr<capture::LevelStream>(const std::string& path)>;
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    // The status line's text, as the user reads it.
    QString statusText() const;

    ScopeView* view() const { return view_; }
    QTableWidget* pressList() const { return presses_; }
    const Capture& capture() const { return *capture_; }
    QStringList recentFiles() const { return recent_; }
    // The last error shown, and whether errors open a message box (tests turn this off).
    QString lastError() const { return lastError_; }
    void setMessageBoxes(bool on) { messageBoxes_ = on; }

    static constexpr int kRecentFiles = 8;
    static constexpr int kLiveSpanMs = 2'000;  // a live view shows the last two seconds
    static constexpr int kLivePollMs = 15;     // well inside the 50 ms a level may take to show

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void showError(const QString& what);
    void setCapture(std::unique_ptr<Capture> capture, const QString& title);
    void fillPressList();
    void addPressRows(std::size_t from);
    void rememberFile(const QString& path);
    void updateRecentMenu();
    void loadFinished();
    void startLive(std::unique_ptr<reading::LiveSource> source, const QString& name);
    void chooseSoundInput();
    void chooseLircReceiver();
    void stopLive();
    void updateDropped();
    void choosePress();

    LiveSourceFactory liveFactory_;
    Opener opener_;
    std::unique_ptr<Capture> capture_;

    ScopeView* view_ = nullptr;
    QTableWidget* presses_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* droppedText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* pauseAction_ = nullptr;

    // The worker thread that reads a file, and what it leaves for the window.
    std::thread loader_;
    LoadProgress loadProgress_;
    std::atomic<bool> loadDone_{false};
    std::unique_ptr<Capture> loaded_;
    std::string loadError_;
    QString loadingPath_;
    QTimer* loadTimer_ = nullptr;

    std::shared_ptr<audio::SoundInput> soundInput_;
    reading::LircOpener lircOpener_;
    std::unique_ptr<reading::LiveSource> live_;
    QString liveName_;  // what the live capture is from, as messages name it
    std::unique_ptr<reading::Reading> liveReading_;
    reading::LiveBlock liveBlock_;
    QTimer* liveTimer_ = nullptr;
    bool paused_ = false;

    QStringList recent_;
    QString lastFolder_;
    QString lastError_;
    bool messageBoxes_ = true;
};

}  // namespace scope::qt
