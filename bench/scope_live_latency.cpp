// SPDX-License-Identifier: MIT
// Live latency of the scope: the demo's virtual receiver on the system clock, captured live
// and drawn as the window does it (a poll every few milliseconds, then a repaint); for each
// level, the time from its end on the line to the end of the first repaint that shows it.
// Pass rule: the largest latency at most 50 ms. Runs on the offscreen platform.
//
// Usage: scope_live_latency [SECONDS]     (default 6)
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "demo/virtual_remote.h"
#include "portlines/port_text.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "reading/port_source.h"
#include "scope/qt/scope_view.h"
#include "scope/qt/scope_window.h"
#include "scope/session.h"
#include "version_option.h"

namespace {

constexpr double kLatestAllowedMs = 50.0;
constexpr std::int64_t kFirstPressNs = 200'000'000;
constexpr std::int64_t kPressPeriodNs = 700'000'000;

struct DemoPort {
    demo::VirtualRemote remote{demo::demoKeys(), demo::demoTiming(), kFirstPressNs, kPressPeriodNs};
    portlines::SystemClock clock;
    demo::VirtualReceiver receiver{remote, clock};
    portlines::SystemPort port{receiver};
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (bench::printedVersion(argc, argv, "scope_live_latency")) {
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;

    scope::Capture capture;
    scope::ViewModel model(capture);
    scope::qt::ScopeView view(model);
    view.resize(1'200, 240);
    view.show();
    const auto bundle = std::make_shared<DemoPort>();
    capture::LiveOptions options;
    options.realTime = false;
    const auto startedAt = std::chrono::steady_clock::now();
    reading::PortSource source(std::shared_ptr<portlines::Port>(bundle, &bundle->port),
                               portlines::windowPortText(1), options);
    model.setCapture(capture, 2'000'000'000);
    const std::unique_ptr<reading::Reading> reading = scope::liveReading();
    reading::LiveBlock block;
    std::vector<double> latenciesMs;
    std::size_t presses = 0;
    const auto pollEvery = std::chrono::milliseconds(scope::ScopeController::kPollMs);
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - startedAt < std::chrono::seconds(seconds)) {
        next += pollEvery;
        std::this_thread::sleep_until(next);
        scope::addLive(source, capture, *reading, block);
        model.captureGrew();
        view.repaint();
        const auto shownNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - startedAt)
                                 .count();
        for (const capture::Level& level : block.levels) {
            latenciesMs.push_back(static_cast<double>(shownNs - (level.startNs + level.lengthNs)) /
                                  1e6);
        }
        presses = capture.presses.size();
    }
    if (latenciesMs.empty()) {
        std::printf("scope_live_latency: no level came in %d s\n", seconds);
        return 1;
    }
    const double largest = *std::max_element(latenciesMs.begin(), latenciesMs.end());
    std::printf("levels %zu, key presses %zu, polled every %d ms\n", latenciesMs.size(), presses,
                scope::ScopeController::kPollMs);
    std::printf(
        "latency from a level's end to the repaint that shows it: median %.2f ms, "
        "99th percentile %.2f ms, largest %.2f ms\n",
        percentile(latenciesMs, 0.5), percentile(latenciesMs, 0.99), largest);
    std::printf("within %.0f ms: %s\n", kLatestAllowedMs,
                largest <= kLatestAllowedMs ? "yes" : "no");
    return largest <= kLatestAllowedMs ? 0 : 1;
}
