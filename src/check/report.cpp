// SPDX-License-Identifier: MIT
// The parts of tarvik-check's report that its checks share, and a live recording read
// through the one reading.
#include "check/report.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "check/check_program.h"
#include "reading/reading.h"

namespace check {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;
// The longest a take waits for a live recording's next block.
constexpr std::chrono::milliseconds kLiveWait{10};

std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%", share * 100.0);
    return text;
}

}  // namespace

void writeLine(std::ostream& out, const std::string& label, const std::string& text) {
    std::string padded = label + ":";
    padded.resize(std::string(kIndent).size(), ' ');
    out << padded << text << '\n';
}

void writeFirstFrame(std::ostream& out, const LineAnalysis& line) {
    if (line.firstFrame.empty()) {
        writeLine(out, "First frame", "none that begins after a pause");
        return;
    }
    writeLine(out, "First frame",
              rc5::resultLine(line.frame) + (line.decoded ? "" : " (error marks: not decoded)"));
    out << kIndent << line.picture << '\n' << kIndent << line.bits << '\n';
}

void writeAnalysis(std::ostream& out, const LineAnalysis& line) {
    writeLine(out, "Recorded",
              reading::counted(static_cast<std::uint64_t>(line.levelCount), "level", "levels") +
                  " in " +
                  reading::counted(static_cast<std::uint64_t>(line.frameCount), "frame", "frames") +
                  " (" +
                  reading::counted(static_cast<std::uint64_t>(line.changes), "level change",
                                   "level changes") +
                  " in all)");
    if (line.levelCount == 0) {
        return;
    }
    writeLine(out, "Durations",
              "shortest " + std::to_string(line.shortestUs) + " µs, longest " +
                  std::to_string(line.longestUs) + " µs; " + std::to_string(line.nearCount) +
                  " of " + std::to_string(line.levelCount) + " within " +
                  std::to_string(kNearToleranceUs) + " µs of " + std::to_string(kShortLevelUs) +
                  " or " + std::to_string(kLongLevelUs) + " µs");
    if (line.stepPeriodUs) {
        writeLine(out, "Steps",
                  percent(line.stepShare) + " of the levels are whole multiples of " +
                      std::to_string(*line.stepPeriodUs) + " µs: stepped");
    } else {
        writeLine(out, "Steps",
                  "none (at most " + percent(line.stepShare) + " of the levels fit any period of " +
                      std::to_string(kMinStepPeriodUs) + " µs or more)");
    }
    writeFirstFrame(out, line);
}

std::vector<trace::TraceLine> traceLinesOf(std::span<const capture::Level> levels) {
    std::vector<trace::TraceLine> lines;
    lines.reserve(levels.size());
    for (const capture::Level& level : levels) {
        const std::int64_t us = (level.lengthNs + kNsPerUs / 2) / kNsPerUs;
        lines.push_back(trace::TraceLine{
            level.level, static_cast<std::int32_t>(std::min<std::int64_t>(us, INT32_MAX))});
    }
    return lines;
}

Recording recordLive(reading::LiveSource& source) {
    // A live port's or sound card's receiver has taken the carrier out.
    reading::Reading reading({false, false});
    reading::LiveBlock block;
    Recording recording;
    const auto keep = [&] {
        const std::size_t room =
            kMaxRecordedLevels + 1 - std::min(kMaxRecordedLevels + 1, recording.levels.size());
        recording.levels.insert(recording.levels.end(), block.levels.begin(),
                                block.levels.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(room, block.levels.size())));
        for (protocols::KeyPress& press : reading.takePresses()) {
            recording.presses.push_back(std::move(press));
        }
    };
    while (reading.readBlock(source, block, kLiveWait)) {
        keep();
    }
    keep();
    recording.dropped = block.dropped;
    recording.failure = block.failure;
    return recording;
}

LineAnalysis analyseAndWrite(std::ostream& out, const Recording& recording) {
    LineAnalysis line = analyseLine(traceLinesOf(recording.levels));
    line.otherProtocol = otherProtocolOf(recording.presses);
    writeAnalysis(out, line);
    writePresses(out, recording.presses);
    return line;
}

}  // namespace check
