// SPDX-License-Identifier: MIT
// A remote's raw keys laid out as one capture, and the choice between a remote and a capture
// when a program opens a file.
#include "remotes/remote_capture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "portlines/levels.h"
#include "remotes/remote_file.h"

namespace remotes {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
// Enough of a file's start for its first lines to tell the format.
constexpr std::size_t kHeadBytes = 4'096;

class Layout {
public:
    void add(std::int16_t level, std::int64_t lengthNs) {
        if (lengthNs <= 0) {
            return;
        }
        if (!levels_.empty() && levels_.back().level == level) {
            levels_.back().lengthNs += lengthNs;  // a key's last quiet run and the gap after it
        } else {
            levels_.push_back({level, nowNs_, lengthNs});
        }
        nowNs_ += lengthNs;
    }
    std::int64_t nowNs() const { return nowNs_; }
    std::vector<capture::Level> take() { return std::move(levels_); }

private:
    std::vector<capture::Level> levels_;
    std::int64_t nowNs_ = 0;
};

}  // namespace

RemoteCapture captureOf(const Remote& remote) {
    RemoteCapture result;
    result.name = remote.name;
    Layout layout;
    layout.add(portlines::kIdleLevel, kQuietBeforeKeysNs);
    for (const Key& key : remote.keys) {
        const Raw* raw = key.raw();
        if (raw == nullptr) {
            result.parsed.push_back(key);
            continue;
        }
        if (raw->runsUs.empty()) {
            continue;
        }
        KeySpan span{key.name, layout.nowNs(), 0};
        for (std::size_t i = 0; i < raw->runsUs.size(); ++i) {
            layout.add(i % 2 == 0 ? portlines::kBurstLevel : portlines::kIdleLevel,
                       std::int64_t{raw->runsUs[i]} * kNsPerUs);
        }
        layout.add(portlines::kIdleLevel, kQuietAfterKeyNs);
        span.endNs = layout.nowNs();
        result.spans.push_back(std::move(span));
    }
    if (!result.spans.empty()) {
        result.levels = layout.take();
    }
    return result;
}

std::string keyNameAt(std::span<const KeySpan> spans, std::int64_t timeNs) {
    const auto after = std::upper_bound(
        spans.begin(), spans.end(), timeNs,
        [](std::int64_t time, const KeySpan& span) { return time < span.startNs; });
    if (after == spans.begin()) {
        return {};
    }
    const KeySpan& span = *(after - 1);
    return timeNs < span.endNs ? span.name : std::string();
}

RemoteLevels::RemoteLevels(RemoteCapture capture)
    : capture_(std::move(capture)), info_{"file", capture_.name, kNsPerUs} {}

bool RemoteLevels::read(std::vector<capture::Level>& out, std::size_t max) {
    const std::size_t count = std::min(max, capture_.levels.size() - next_);
    if (count == 0) {
        return false;
    }
    const auto from = capture_.levels.begin() + static_cast<std::ptrdiff_t>(next_);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(count));
    next_ += count;
    return true;
}

std::optional<Format> remoteFormatOfName(const std::string& path) {
    const std::optional<Format> format = formatOfPath(path);
    if (format == Format::Mode2) {
        return std::nullopt;
    }
    return format;
}

std::optional<Format> remoteFormatOfContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string head(kHeadBytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    // Text only: a sound file's or a zip's bytes tell nothing of a remote.
    if (head.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<Format> format = formatOfFile("", head);
    if (format == Format::Mode2) {
        return std::nullopt;
    }
    return format;
}

RemoteCapture readRemoteCapture(const std::string& path, Format format) {
    std::string content;
    try {
        content = readFileText(path);
    } catch (const std::runtime_error& error) {
        throw capture::ReadError(error.what());  // it names the file
    }
    Remote remote;
    try {
        remote = readRemote(content, format, std::filesystem::path(path).stem().string());
    } catch (const FormatError& error) {
        throw capture::ReadError(path + ": not a " + std::string(factsOf(format).title) +
                                 " file: " + error.what());
    }
    RemoteCapture capture = captureOf(remote);
    if (capture.spans.empty() && capture.parsed.empty()) {
        throw capture::ReadError(path + ": a " + std::string(factsOf(format).title) +
                                 " file with no keys, neither raw timings nor decoded codes");
    }
    return capture;
}

std::unique_ptr<capture::LevelStream> openCaptureOrRemote(const std::string& path,
                                                          const reading::FileOptions& options) {
    if (const std::optional<Format> format = remoteFormatOfName(path)) {
        return std::make_unique<RemoteLevels>(readRemoteCapture(path, *format));
    }
    try {
        return reading::openAnyFile(path, options);
    } catch (const capture::ReadError&) {
        const std::optional<Format> format = remoteFormatOfContent(path);
        if (!format) {
            throw;
        }
        return std::make_unique<RemoteLevels>(readRemoteCapture(path, *format));
    }
}

}  // namespace remotes
