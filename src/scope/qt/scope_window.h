// SPDX-License-Identifier: MIT
// The scope's main window in Qt: the trace view, the key-press list beside it, a menu bar
// and a status bar, over the scope's controller, which reads files and live sources, saves
// and keeps the recent files.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "scope/controller.h"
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

class ScopeWindow : public QMainWindow, private ScopeScreen {
    Q_OBJECT

public:
    explicit ScopeWindow(LiveSourceFactory liveFactory, QWidget* parent = nullptr);
    ~ScopeWindow() override;

    // Starts reading a file on the worker thread; the window goes on meanwhile.
    void openFile(const QString& path) { logic_.openFile(path.toStdString()); }
    // Starts a live capture: "demo" or a port text.
    void openLive(const QString& port) { logic_.openLive(port.toStdString()); }
    // The sound system whose inputs the window can listen to; none by default.
    void setSoundInput(std::shared_ptr<audio::SoundInput> input);
    // Starts a live capture from a sound input: "default" or a device's name.
    void openSound(const QString& device) { logic_.openSound(device.toStdString()); }
    // What opens a kernel IR receiver by its path; none by default (no menu row for one).
    void setLircOpener(reading::LircOpener open);
    // Starts a live capture from a kernel IR receiver: its /dev/lircN, or empty for the first
    // receiver the kernel lists.
    void openLirc(const QString& device) { logic_.openLirc(device.toStdString()); }
    void saveTo(const QString& path) { logic_.saveTo(path.toStdString()); }
    void exportTo(const QString& path);
    // What the command line asked for.
    void start(const Arguments& arguments) { logic_.start(arguments); }

    bool loading() const { return logic_.loading(); }
    void cancelLoading() { logic_.cancelLoading(); }
    void setPaused(bool paused) { logic_.setPaused(paused); }
    // Takes a live source's new levels now, as the timer does.
    void pollLive() { logic_.poll(); }

    // What opens a file as a stream: the reading's unless a test sets another.
    void setOpener(FileOpener opener) { logic_.setOpener(std::move(opener)); }
    // The status line's text, as the user reads it.
    QString statusText() const;

    ScopeView* view() const { return view_; }
    QTableWidget* pressList() const { return presses_; }
    const Capture& capture() const { return logic_.capture(); }
    QStringList recentFiles() const;
    // The last error shown, and whether errors open a message box (tests turn this off).
    QString lastError() const { return QString::fromStdString(logic_.lastError()); }
    void setMessageBoxes(bool on) { messageBoxes_ = on; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the controller asks of the window.
    void showStatus(const std::string& text) override;
    void showDropped(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void setTitle(const std::string& title) override;
    void captureReplaced(std::optional<std::int64_t> liveSpanNs) override;
    void captureGrew(std::size_t firstNewPress) override;
    void showProgress(const std::optional<std::string>& text) override;
    void setPolling(bool on) override;
    void recentFilesChanged() override;
    void pausedChanged(bool paused) override;

    void buildMenus();
    void buildCaptureMenu();
    void addPressRows(std::size_t from);
    void chooseSoundInput();
    void chooseLircReceiver();
    void choosePort();
    void choosePress();

    ScopeView* view_ = nullptr;
    QTableWidget* presses_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* droppedText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* captureMenu_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    bool messageBoxes_ = true;

    ScopeController logic_;  // last: it calls back into the widgets above
};

}  // namespace scope::qt
