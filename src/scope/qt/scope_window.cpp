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
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "audio/sound_input.h"
#include "capture/files.h"
#include "portlines/port_text.h"
#include "scope/key_press_list.h"
#include "scope/qt/painter.h"
#include "scope/qt/scope_view.h"

namespace scope::qt {

namespace {

QString settingsKey(const char* name) {
    return QString::fromLatin1(name);
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString menuText(const MenuItem& item) {
    QString text = QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
    return text;
}

}  // namespace

ScopeWindow::ScopeWindow(LiveSourceFactory liveFactory, QWidget* parent)
    : QMainWindow(parent), logic_(*this, std::move(liveFactory)) {
    setWindowTitle(QStringLiteral("Tarvik Scope"));
    setAcceptDrops(true);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    view_ = new ScopeView(logic_.view(), splitter);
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

    pollTimer_ = new QTimer(this);
    connect(pollTimer_, &QTimer::timeout, this, [this] { logic_.poll(); });

    buildMenus();
    QSettings settings;
    std::vector<std::string> recent;
    for (const QString& path : settings.value(settingsKey("recentFiles")).toStringList()) {
        recent.push_back(path.toStdString());
    }
    logic_.setRecentFiles(std::move(recent));
    logic_.setLastFolder(settings.value(settingsKey("lastFolder")).toString().toStdString());
    if (!restoreGeometry(settings.value(settingsKey("geometry")).toByteArray())) {
        resize(1'400, 440);
    }
}

ScopeWindow::~ScopeWindow() {
    logic_.cancelLoading();
}

void ScopeWindow::setSoundInput(std::shared_ptr<audio::SoundInput> input) {
    logic_.setSoundInput(std::move(input));
    buildCaptureMenu();
}

void ScopeWindow::setLircOpener(reading::LircOpener open) {
    logic_.setLircOpener(std::move(open));
    buildCaptureMenu();
}

void ScopeWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open\u2026"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open a capture"), fromUtf8(logic_.lastFolder()),
            QStringLiteral("Captures and sound files (*.txt *.vcd *.sr *.wav *.flac *.aif *.aiff);;"
                           "All files (*)"));
        if (!path.isEmpty()) {
            openFile(path);
        }
    });
    open->setShortcut(QKeySequence::Open);
    open->setObjectName(QStringLiteral("open"));
    recentMenu_ = file->addMenu(QStringLiteral("Open &recent"));
    QAction* save = file->addAction(QStringLiteral("&Save as\u2026"), this, [this] {
        QStringList filters;
        for (const SaveTypeRow& row : saveTypes()) {
            filters << QStringLiteral("%1 (*%2)")
                           .arg(QString::fromUtf8(row.name.data(),
                                                  static_cast<qsizetype>(row.name.size())),
                                QString::fromUtf8(row.extension.data(),
                                                  static_cast<qsizetype>(row.extension.size())));
        }
        QString chosen;
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save the capture"), fromUtf8(logic_.lastFolder()),
            filters.join(QStringLiteral(";;")), &chosen);
        if (!path.isEmpty()) {
            const auto index =
                static_cast<std::size_t>(std::max<qsizetype>(filters.indexOf(chosen), 0));
            logic_.saveAs(path.toStdString(), saveTypes()[index].type);
        }
    });
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setObjectName(QStringLiteral("save"));
    QAction* exportPicture = file->addAction(QStringLiteral("&Export picture\u2026"), this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export the picture"), fromUtf8(logic_.lastFolder()),
            QStringLiteral("PNG picture (*.png)"));
        if (!path.isEmpty()) {
            exportTo(path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                         ? path
                         : path + QStringLiteral(".png"));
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
                        [this] { view_->key(ViewKey::ZoomIn); });
    viewMenu->addAction(QStringLiteral("Zoom &out\t-"), view_,
                        [this] { view_->key(ViewKey::ZoomOut); });
    viewMenu->addAction(QStringLiteral("&Start\tHome"), view_,
                        [this] { view_->key(ViewKey::Home); });
    viewMenu->addAction(QStringLiteral("&End\tEnd"), view_, [this] { view_->key(ViewKey::End); });
    QAction* low = viewMenu->addAction(QStringLiteral("Burst drawn &low"));
    low->setCheckable(true);
    low->setObjectName(QStringLiteral("burstLow"));
    connect(low, &QAction::toggled, this, [this](bool on) { view_->setBurstHigh(!on); });
    QAction* recorded = viewMenu->addAction(QStringLiteral("&Carrier as recorded"));
    recorded->setCheckable(true);
    recorded->setObjectName(QStringLiteral("asRecorded"));
    connect(recorded, &QAction::toggled, this, [this](bool on) {
        view_->setAsRecorded(on);
        showStatus(logic_.summary(on));
    });

    captureMenu_ = menuBar()->addMenu(QStringLiteral("&Capture"));
    buildCaptureMenu();
}

void ScopeWindow::buildCaptureMenu() {
    captureMenu_->clear();
    pauseAction_ = nullptr;
    for (const MenuItem& item : captureMenu(logic_.soundInput() != nullptr, logic_.kernelIr())) {
        QAction* action = captureMenu_->addAction(menuText(item));
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence(QString::fromUtf8(
                item.shortcut.data(), static_cast<qsizetype>(item.shortcut.size()))));
        }
        switch (item.command) {
            case CaptureCommand::Demo:
                action->setObjectName(QStringLiteral("demo"));
                connect(action, &QAction::triggered, this,
                        [this] { openLive(QStringLiteral("demo")); });
                break;
            case CaptureCommand::Port:
                action->setObjectName(QStringLiteral("port"));
                connect(action, &QAction::triggered, this, &ScopeWindow::choosePort);
                break;
            case CaptureCommand::Sound:
                action->setObjectName(QStringLiteral("sound"));
                connect(action, &QAction::triggered, this, &ScopeWindow::chooseSoundInput);
                break;
            case CaptureCommand::KernelIr:
                action->setObjectName(QStringLiteral("lirc"));
                connect(action, &QAction::triggered, this, &ScopeWindow::chooseLircReceiver);
                break;
            case CaptureCommand::Pause:
                action->setObjectName(QStringLiteral("pause"));
                action->setCheckable(true);
                action->setChecked(logic_.paused());
                connect(action, &QAction::toggled, this, &ScopeWindow::setPaused);
                pauseAction_ = action;
                break;
            case CaptureCommand::Stop:
                action->setObjectName(QStringLiteral("stop"));
                connect(action, &QAction::triggered, this, [this] { logic_.stopLive(); });
                break;
            case CaptureCommand::CancelReading:
                action->setObjectName(QStringLiteral("cancelReading"));
                connect(action, &QAction::triggered, this, &ScopeWindow::cancelLoading);
                break;
        }
    }
}

void ScopeWindow::choosePort() {
    bool ok = false;
    const QString port = QInputDialog::getText(
        this, QStringLiteral("Listen to a port"), QStringLiteral("Port text:"), QLineEdit::Normal,
        QString::fromStdString(portlines::windowPortText(1)), &ok);
    if (ok && !port.isEmpty()) {
        openLive(port);
    }
}

void ScopeWindow::showStatus(const std::string& text) {
    statusText_->setText(fromUtf8(text));
}

void ScopeWindow::showDropped(const std::string& text) {
    droppedText_->setText(fromUtf8(text));
}

void ScopeWindow::showMessage(const std::string& text) {
    statusText_->setText(fromUtf8(text));
    if (messageBoxes_) {
        QMessageBox::warning(this, QStringLiteral("Tarvik Scope"), fromUtf8(text));
    }
}

void ScopeWindow::setTitle(const std::string& title) {
    setWindowTitle(fromUtf8(title));
}

void ScopeWindow::captureReplaced(std::optional<std::int64_t> /*liveSpanNs*/) {
    presses_->setRowCount(0);
    addPressRows(0);
    view_->update();
}

void ScopeWindow::captureGrew(std::size_t firstNewPress) {
    view_->update();
    addPressRows(firstNewPress);
}

void ScopeWindow::showProgress(const std::optional<std::string>& text) {
    progress_->setVisible(text.has_value());
    cancel_->setVisible(text.has_value());
    if (text) {
        progress_->setFormat(fromUtf8(*text));
    }
}

void ScopeWindow::setPolling(bool on) {
    if (on && !pollTimer_->isActive()) {
        pollTimer_->start(ScopeController::kPollMs);
    } else if (!on) {
        pollTimer_->stop();
    }
}

void ScopeWindow::recentFilesChanged() {
    recentMenu_->clear();
    for (const QString& path : recentFiles()) {
        recentMenu_->addAction(path, this, [this, path] { openFile(path); });
    }
    recentMenu_->setEnabled(!logic_.recentFiles().empty());
}

void ScopeWindow::pausedChanged(bool paused) {
    if (pauseAction_ != nullptr && pauseAction_->isChecked() != paused) {
        pauseAction_->setChecked(paused);
    }
    view_->update();
}

QStringList ScopeWindow::recentFiles() const {
    QStringList files;
    for (const std::string& path : logic_.recentFiles()) {
        files << fromUtf8(path);
    }
    return files;
}

void ScopeWindow::addPressRows(std::size_t from) {
    for (std::size_t i = from; i < logic_.capture().presses.size(); ++i) {
        const KeyPressRow row = logic_.pressRow(i);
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
    logic_.choosePress(static_cast<std::size_t>(items.front()->row()));
    view_->update();
}

QString ScopeWindow::statusText() const {
    return statusText_->text();
}

void ScopeWindow::chooseSoundInput() {
    QStringList names;
    if (logic_.soundInput()) {
        try {
            for (const audio::SoundDevice& device : logic_.soundInput()->devices()) {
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

void ScopeWindow::chooseLircReceiver() {
    QStringList devices;
    for (const std::string& device : kernelIrReceivers()) {
        devices.append(fromUtf8(device));
    }
    bool ok = false;
    const QString device =
        QInputDialog::getItem(this, QStringLiteral("Listen to a kernel IR receiver"),
                              QStringLiteral("Receiver:"), devices, 0, true, &ok);
    if (ok && !device.isEmpty()) {
        openLirc(device);
    }
}

void ScopeWindow::exportTo(const QString& path) {
    const QImage image = renderImage(logic_.capture(), view_->viewport(), view_->marks(),
                                     view_->style(), view_->height());
    try {
        savePng(image, path.toStdString());
    } catch (const std::exception& e) {
        showMessage("Cannot export the picture to " + path.toStdString() + ": " + e.what());
        return;
    }
    logic_.setLastFolder(folderOf(QFileInfo(path).absoluteFilePath().toStdString()));
    statusText_->setText(QStringLiteral("Exported the picture to %1").arg(path));
}

void ScopeWindow::closeEvent(QCloseEvent* event) {
    // A read still going ends on its own at its reader's next check: closing never waits.
    logic_.cancelLoading();
    logic_.stopLive();
    QSettings settings;
    settings.setValue(settingsKey("geometry"), saveGeometry());
    settings.setValue(settingsKey("lastFolder"), fromUtf8(logic_.lastFolder()));
    settings.setValue(settingsKey("recentFiles"), recentFiles());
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
