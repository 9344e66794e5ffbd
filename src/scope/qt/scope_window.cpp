// SPDX-License-Identifier: MIT
// The scope's main window in Qt.
#include "scope/qt/scope_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <stdexcept>

#include "audio/sound_input.h"
#include "capture/files.h"
#include "capture/rc_sysfs.h"
#include "portlines/port_text.h"
#include "reading/sound_source.h"
#include "remotes/remote_capture.h"
#include "scope/key_press_list.h"
#include "scope/qt/painter.h"
#include "scope/qt/scope_view.h"

namespace scope::qt {

namespace {

constexpr int kLoadPollMs = 50;

QString settingsKey(const char* name) {
    return QString::fromLatin1(name);
}

}  // namespace

ScopeWindow::ScopeWindow(LiveSourceFactory liveFactory, QWidget* parent)
    : QMainWindow(parent),
      liveFactory_(std::move(liveFactory)),
      // Cancel also ends a long read inside the file's reader.
      opener_(
          [this](const std::string& path) { return openScopeFile(path, &loadProgress_.cancel); }),
      capture_(std::make_unique<Capture>()) {
    setWindowTitle(QStringLiteral("Tarvik Scope"));
    setAcceptDrops(true);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    view_ = new ScopeView(splitter);
    view_->setObjectName(QStringLiteral("trace"));
    presses_ = new QTableWidget(0, static_cast<int>(keyPressColumns().size()), splitter);
    presses_->setObjectName(QStringLiteral("presses"));
    QStringList titles;
    for (const std::string& title : keyPressColumns()) {
        titles << QString::fromStdString(title);
    }
    presses_->setHorizontalHeaderLabels(titles);
    presses_->setSelectionBehavior(QAbstractItemView::SelectRows);
    presses_->setSelectionMode(QAbstractItemView::SingleSelection);
    presses_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    presses_->verticalHeader()->setVisible(false);
    presses_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    splitter->addWidget(view_);
    splitter->addWidget(presses_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    constexpr int kListWidthPx = 560;  // the seven columns with the result line whole
    presses_->setMinimumWidth(kListWidthPx / 2);
    splitter->setSizes({kListWidthPx * 2, kListWidthPx});
    setCentralWidget(splitter);
    view_->setCapture(capture_.get());

    statusText_ = new QLabel(this);
    droppedText_ = new QLabel(this);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);  // a stream does not say how long it is: a busy bar
    progress_->setTextVisible(true);
    progress_->setVisible(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setVisible(false);
    statusBar()->addWidget(statusText_, 1);
    statusBar()->addPermanentWidget(droppedText_);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &ScopeWindow::cancelLoading);
    connect(view_, &ScopeView::statusChanged, statusText_, &QLabel::setText);
    connect(presses_, &QTableWidget::itemSelectionChanged, this, &ScopeWindow::choosePress);

    loadTimer_ = new QTimer(this);
    connect(loadTimer_, &QTimer::timeout, this, [this] {
        progress_->setFormat(QString::fromStdString(
            reading::counted(loadProgress_.levels.load(), "level", "levels")));
        if (loadDone_.load()) {
            loadFinished();
        }
    });
    liveTimer_ = new QTimer(this);
    connect(liveTimer_, &QTimer::timeout, this, &ScopeWindow::pollLive);

    QSettings settings;
    recent_ = settings.value(settingsKey("recentFiles")).toStringList();
    lastFolder_ = settings.value(settingsKey("lastFolder")).toString();
    buildMenus();
    if (!restoreGeometry(settings.value(settingsKey("geometry")).toByteArray())) {
        resize(1'400, 440);
    }
}

ScopeWindow::~ScopeWindow() {
    cancelLoading();
    if (loader_.joinable()) {
        loader_.join();
    }
}

void ScopeWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open a capture"), lastFolder_,
            QStringLiteral("Captures and sound files (*.txt *.vcd *.sr *.wav *.flac *.aif *.aiff);;"
                           "All files (*)"));
        if (!path.isEmpty()) {
            openFile(path);
        }
    });
    open->setShortcut(QKeySequence::Open);
    open->setObjectName(QStringLiteral("open"));
    recentMenu_ = file->addMenu(QStringLiteral("Open &recent"));
    updateRecentMenu();
    QAction* save = file->addAction(QStringLiteral("&Save as..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save the capture"), lastFolder_,
            QStringLiteral("VCD (*.vcd);;sigrok session (*.sr);;Trace text (*.txt)"));
        if (!path.isEmpty()) {
            saveTo(path);
        }
    });
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setObjectName(QStringLiteral("save"));
    QAction* exportPicture = file->addAction(QStringLiteral("&Export picture..."), this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Export the picture"), lastFolder_,
                                         QStringLiteral("PNG picture (*.png)"));
        if (!path.isEmpty()) {
            exportTo(path);
        }
    });
    exportPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportPicture->setObjectName(QStringLiteral("export"));
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setObjectName(QStringLiteral("quit"));

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* fit = viewMenu->addAction(QStringLiteral("&Fit"), view_, &ScopeView::fit);
    fit->setShortcut(QKeySequence(Qt::Key_F));
    fit->setObjectName(QStringLiteral("fit"));
    viewMenu->addAction(QStringLiteral("Zoom &in\t+"), view_,
                        [this] { view_->zoomAboutCentre(1.0 / kZoomStep); });
    viewMenu->addAction(QStringLiteral("Zoom &out\t-"), view_,
                        [this] { view_->zoomAboutCentre(kZoomStep); });
    QAction* low = viewMenu->addAction(QStringLiteral("Burst drawn &low"));
    low->setCheckable(true);
    low->setObjectName(QStringLiteral("burstLow"));
    connect(low, &QAction::toggled, this, [this](bool on) { view_->setBurstHigh(!on); });

    QMenu* captureMenu = menuBar()->addMenu(QStringLiteral("&Capture"));
    QAction* demo = captureMenu->addAction(QStringLiteral("&Demo remote, live"), this,
                                           [this] { openLive(QStringLiteral("demo")); });
    demo->setObjectName(QStringLiteral("demo"));
    captureMenu->addAction(QStringLiteral("&Port..."), this, [this] {
        bool ok = false;
        const QString port = QInputDialog::getText(
            this, QStringLiteral("Listen on a port"), QStringLiteral("Port text:"),
            QLineEdit::Normal, QString::fromStdString(portlines::windowPortText(1)), &ok);
        if (ok && !port.isEmpty()) {
            openLive(port);
        }
    });
    QAction* sound = captureMenu->addAction(QStringLiteral("Listen to a sound input…"), this,
                                            &ScopeWindow::chooseSoundInput);
    sound->setObjectName(QStringLiteral("sound"));
    QAction* lirc = captureMenu->addAction(QStringLiteral("Kernel IR receiver…"), this,
                                           &ScopeWindow::chooseLircReceiver);
    lirc->setObjectName(QStringLiteral("lirc"));
    pauseAction_ = captureMenu->addAction(QStringLiteral("P&ause"));
    pauseAction_->setCheckable(true);
    pauseAction_->setShortcut(QKeySequence(Qt::Key_Space));
    pauseAction_->setObjectName(QStringLiteral("pause"));
    connect(pauseAction_, &QAction::toggled, this, &ScopeWindow::setPaused);
    captureMenu->addAction(QStringLiteral("&Stop"), this, &ScopeWindow::stopLive);
}

void ScopeWindow::showError(const QString& what) {
    lastError_ = what;
    statusText_->setText(what);
    if (messageBoxes_) {
        QMessageBox::warning(this, QStringLiteral("Tarvik Scope"), what);
    }
}

void ScopeWindow::setCapture(std::unique_ptr<Capture> capture, const QString& title) {
    view_->setCapture(capture.get());
    capture_ = std::move(capture);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Tarvik Scope")
                                   : QStringLiteral("%1 - Tarvik Scope").arg(title));
    fillPressList();
    updateDropped();
    view_->update();
}

void ScopeWindow::fillPressList() {
    presses_->setRowCount(0);
    addPressRows(0);
}

void ScopeWindow::addPressRows(std::size_t from) {
    const std::vector<protocols::KeyPress>& presses = capture_->presses;
    for (std::size_t i = from; i < presses.size(); ++i) {
        const KeyPressRow row =
            keyPressRow(presses[i], remotes::keyNameAt(capture_->keys, presses[i].startNs));
        const int r = presses_->rowCount();
        presses_->insertRow(r);
        const std::string* texts[] = {&row.time,    &row.protocol, &row.toggle,    &row.address,
                                      &row.command, &row.repeats,  &row.resultLine};
        int column = 0;
        for (const std::string* text : texts) {
            presses_->setItem(r, column++, new QTableWidgetItem(QString::fromStdString(*text)));
        }
    }
}

void ScopeWindow::choosePress() {
    const QList<QTableWidgetItem*> items = presses_->selectedItems();
    if (items.isEmpty()) {
        return;
    }
    const auto row = static_cast<std::size_t>(items.front()->row());
    if (row < capture_->presses.size()) {
        const protocols::KeyPress& press = capture_->presses[row];
        view_->showSpan(press.startNs, press.endNs);
    }
}

void ScopeWindow::openFile(const QString& path) {
    if (loading()) {
        showError(QStringLiteral("Cannot open %1: %2 is still being read").arg(path, loadingPath_));
        return;
    }
    stopLive();
    loadingPath_ = path;
    loadProgress_.levels = 0;
    loadProgress_.cancel = false;
    loadDone_ = false;
    loaded_.reset();
    loadError_.clear();
    progress_->setFormat(QStringLiteral("0 levels"));
    progress_->setVisible(true);
    cancel_->setVisible(true);
    statusText_->setText(QStringLiteral("Reading %1").arg(path));
    const std::string file = path.toStdString();
    loader_ = std::thread([this, file] {
        try {
            auto capture = std::make_unique<Capture>();
            std::unique_ptr<capture::LevelStream> stream = opener_(file);
            if (loadCapture(*stream, *capture, loadProgress_)) {
                loaded_ = std::move(capture);
            }
        } catch (const capture::Stopped&) {
            // Cancelled inside the file's reader: as a cancel between blocks.
        } catch (const std::exception& e) {
            loadError_ = e.what();
        }
        loadDone_ = true;
    });
    loadTimer_->start(kLoadPollMs);
}

QString ScopeWindow::statusText() const {
    return statusText_->text();
}

void ScopeWindow::cancelLoading() {
    loadProgress_.cancel = true;
}

void ScopeWindow::loadFinished() {
    loadTimer_->stop();
    loader_.join();
    progress_->setVisible(false);
    cancel_->setVisible(false);
    const QString path = loadingPath_;
    if (!loadError_.empty()) {
        showError(
            QStringLiteral("Cannot open %1: %2").arg(path, QString::fromStdString(loadError_)));
        return;
    }
    if (!loaded_) {
        statusText_->setText(
            QStringLiteral("Reading %1 cancelled; the view is as it was").arg(path));
        return;
    }
    lastFolder_ = QFileInfo(path).absolutePath();
    rememberFile(QFileInfo(path).absoluteFilePath());
    setCapture(std::move(loaded_), QFileInfo(path).fileName());
    statusText_->setText(QString::fromStdString(loadedText(path.toStdString(), *capture_)));
}

void ScopeWindow::openLive(const QString& port) {
    if (loading()) {
        showError(
            QStringLiteral("Cannot listen on %1 while %2 is being read").arg(port, loadingPath_));
        return;
    }
    if (!liveFactory_) {
        showError(
            QStringLiteral("Cannot listen on %1: this program has no live sources").arg(port));
        return;
    }
    std::unique_ptr<reading::LiveSource> source;
    try {
        source = liveFactory_(port.toStdString());
    } catch (const std::exception& e) {
        showError(QStringLiteral("Cannot listen on %1: %2").arg(port, QString::fromUtf8(e.what())));
        return;
    }
    startLive(std::move(source),
              port == QStringLiteral("demo") ? QStringLiteral("demo remote") : port);
}

void ScopeWindow::openSound(const QString& device) {
    const QString name = QStringLiteral("the sound input %1").arg(device);
    if (loading()) {
        showError(
            QStringLiteral("Cannot listen to %1 while %2 is being read").arg(name, loadingPath_));
        return;
    }
    if (!soundInput_) {
        showError(QStringLiteral("Cannot listen to %1: this program has no sound input").arg(name));
        return;
    }
    std::unique_ptr<reading::LiveSource> source;
    try {
        reading::SoundSetup setup;
        setup.device = device.toStdString();
        source = std::make_unique<reading::SoundSource>(*soundInput_, setup);
    } catch (const std::exception& e) {
        showError(QStringLiteral("Cannot listen to %1: %2").arg(name, QString::fromUtf8(e.what())));
        return;
    }
    startLive(std::move(source), name);
}

void ScopeWindow::chooseSoundInput() {
    QStringList names;
    if (soundInput_) {
        try {
            for (const audio::SoundDevice& device : soundInput_->devices()) {
                names.append(QString::fromStdString(device.name));
            }
        } catch (const std::exception&) {
            // A sound system that cannot be asked still opens its default device, or one
            // typed in; opening says why if it does not.
        }
    }
    if (!names.contains(QStringLiteral("default"))) {
        names.prepend(QStringLiteral("default"));
    }
    bool ok = false;
    const QString device = QInputDialog::getItem(
        this, QStringLiteral("Listen to a sound input"), QStringLiteral("Sound input:"), names,
        static_cast<int>(names.indexOf(QStringLiteral("default"))), true, &ok);
    if (ok && !device.isEmpty()) {
        openSound(device);
    }
}

void ScopeWindow::openLirc(const QString& device) {
    const QString name = device.isEmpty() ? QStringLiteral("the first kernel IR receiver") : device;
    if (loading()) {
        showError(
            QStringLiteral("Cannot listen to %1 while %2 is being read").arg(name, loadingPath_));
        return;
    }
    if (!lircOpener_) {
        showError(QStringLiteral("Cannot listen to %1: this program has no kernel IR receivers")
                      .arg(name));
        return;
    }
    std::unique_ptr<reading::LiveSource> source;
    QString path;
    try {
        reading::LircRequest request;
        request.device = reading::lircDevicePath(device.toStdString());
        path = QString::fromStdString(request.device);
        source = std::make_unique<reading::LircSource>(lircOpener_(request.device), request);
    } catch (const std::exception& e) {
        showError(QStringLiteral("Cannot listen to %1: %2").arg(name, QString::fromUtf8(e.what())));
        return;
    }
    startLive(std::move(source), path);
}

void ScopeWindow::chooseLircReceiver() {
    QStringList devices;
    try {
        for (const capture::RcReceiver& receiver : capture::listReceivers()) {
            if (!receiver.lircDevice.empty()) {
                devices.append(QString::fromStdString(receiver.lircDevice));
            }
        }
    } catch (const std::exception&) {
        // A device typed in still opens, or says why it does not.
    }
    bool ok = false;
    const QString device = QInputDialog::getItem(
        this, QStringLiteral("Listen to a kernel IR receiver"), QStringLiteral("Receiver:"),
        devices.isEmpty() ? QStringList{QStringLiteral("/dev/lirc0")} : devices, 0, true, &ok);
    if (ok && !device.isEmpty()) {
        openLirc(device);
    }
}

void ScopeWindow::startLive(std::unique_ptr<reading::LiveSource> source, const QString& name) {
    stopLive();
    auto capture = std::make_unique<Capture>();
    capture->info = source->info();
    live_ = std::move(source);
    liveName_ = name;
    liveReading_ = liveReading();
    setCapture(std::move(capture), name + QStringLiteral(", live"));
    view_->showLatest(std::int64_t{kLiveSpanMs} * 1'000'000);
    setPaused(false);
    liveTimer_->start(kLivePollMs);
}

void ScopeWindow::pollLive() {
    if (!live_ || paused_) {
        return;
    }
    const std::size_t before = capture_->presses.size();
    const std::int64_t endBefore = capture_->trace.endNs();
    addLive(*live_, *capture_, *liveReading_, liveBlock_);
    if (capture_->trace.endNs() != endBefore) {
        view_->captureGrew();
    }
    if (capture_->presses.size() > before) {
        addPressRows(before);
    }
    updateDropped();
    if (liveBlock_.ended) {
        // The capture ends where the source did; what it gave stays in view. The failure
        // came with the source's last levels.
        const std::string failure = liveBlock_.failure;
        stopLive();
        showError(failure.empty()
                      ? QStringLiteral("The live capture from %1 has ended").arg(liveName_)
                      : QStringLiteral("The live capture from %1 has ended: %2")
                            .arg(liveName_, QString::fromUtf8(failure.c_str())));
    }
}

void ScopeWindow::setPaused(bool paused) {
    paused_ = paused;
    if (pauseAction_->isChecked() != paused) {
        pauseAction_->setChecked(paused);
    }
    if (!paused && live_) {
        // Going on: what came in meanwhile is taken at once, and the view follows again.
        pollLive();
        view_->end();
    }
}

void ScopeWindow::stopLive() {
    liveTimer_->stop();
    if (live_) {
        // The presses still open are finished with what was captured.
        const std::size_t before = capture_->presses.size();
        endLive(*capture_, *liveReading_);
        addPressRows(before);
        live_.reset();
        liveReading_.reset();
    }
}

void ScopeWindow::updateDropped() {
    droppedText_->setText(QString::fromStdString(droppedText(*capture_)));
}

void ScopeWindow::saveTo(const QString& path) {
    try {
        saveCapture(*capture_, path.toStdString());
        lastFolder_ = QFileInfo(path).absolutePath();
        statusText_->setText(QStringLiteral("Saved %1 to %2")
                                 .arg(QString::fromStdString(reading::counted(
                                     capture_->recordedTrace().size(), "level", "levels")))
                                 .arg(path));
    } catch (const std::exception& e) {
        showError(QStringLiteral("Cannot save %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

void ScopeWindow::exportTo(const QString& path) {
    const QImage image =
        renderImage(*capture_, view_->viewport(), view_->marks(), view_->style(), view_->height());
    try {
        savePng(image, path.toStdString());
    } catch (const std::exception& e) {
        showError(QStringLiteral("Cannot export the picture to %1: %2")
                      .arg(path, QString::fromUtf8(e.what())));
        return;
    }
    lastFolder_ = QFileInfo(path).absolutePath();
    statusText_->setText(QStringLiteral("Exported the picture to %1").arg(path));
}

void ScopeWindow::rememberFile(const QString& path) {
    recent_.removeAll(path);
    recent_.prepend(path);
    while (recent_.size() > kRecentFiles) {
        recent_.removeLast();
    }
    updateRecentMenu();
}

void ScopeWindow::updateRecentMenu() {
    recentMenu_->clear();
    for (const QString& path : recent_) {
        recentMenu_->addAction(path, this, [this, path] { openFile(path); });
    }
    recentMenu_->setEnabled(!recent_.isEmpty());
}

void ScopeWindow::closeEvent(QCloseEvent* event) {
    cancelLoading();
    if (loader_.joinable()) {
        loader_.join();
    }
    stopLive();
    QSettings settings;
    settings.setValue(settingsKey("geometry"), saveGeometry());
    settings.setValue(settingsKey("lastFolder"), lastFolder_);
    settings.setValue(settingsKey("recentFiles"), recent_);
    event->accept();
}

void ScopeWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void ScopeWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            openFile(url.toLocalFile());
            event->acceptProposedAction();
            return;
        }
    }
}

}  // namespace scope::qt
