// SPDX-License-Identifier: MIT
// A port captured live: the capture library's live capture read by a threaded source.
#include "reading/port_source.h"

#include <utility>

namespace reading {

namespace {

constexpr std::int16_t kLineOn = 1;

class PortCapture final : public LiveProducer {
public:
    PortCapture(portlines::Port& port, const capture::LiveOptions& options)
        : capture_(port, options) {
        capture_.start();
    }

    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        return capture_.read(out, max);
    }
    std::int64_t knownUntilNs() const override { return capture_.knownUntilNs(); }
    std::uint64_t dropped() const override { return capture_.result().dropped; }
    void stop() override { capture_.stop(); }

private:
    capture::LiveCapture capture_;
};

}  // namespace

std::unique_ptr<LiveSource> capturePort(portlines::Port& port,
                                        const capture::LiveOptions& options) {
    return std::make_unique<ThreadedSource>(std::make_unique<PortCapture>(port, options),
                                            options.info);
}

PortSource::PortSource(std::shared_ptr<portlines::Port> port, const std::string& portText,
                       capture::LiveOptions options)
    : port_(std::move(port)) {
    if (port_->OPENCOM(portText) == portlines::kOpenFailed) {
        throw PortNotOpened(
            "the port does not open (it is missing, in use, or the port text is not valid)");
    }
    port_->TXD(kLineOn);
    port_->RTS(kLineOn);
    port_->DTR(kLineOn);
    if (options.info.lineName.empty()) {
        options.info.lineName = portText;
    }
    capture_ = capturePort(*port_, options);
}

PortSource::~PortSource() {
    capture_.reset();
    port_->CLOSECOM();
}

void PortSource::take(LiveBlock& block, std::chrono::milliseconds wait) {
    capture_->take(block, wait);
}

void PortSource::stop() {
    capture_->stop();
}

}  // namespace reading
