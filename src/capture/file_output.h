// SPDX-License-Identifier: MIT
// What every capture file writer shares: the safe file it writes, the levels checked for
// order, lost stretches found between them, and the stop flag looked at as it goes.
#pragma once

#include <cstdint>
#include <string>

#include "capture/files.h"
#include "saving/safe_file.h"

namespace capture {

class FileOutput : public CaptureWriter {
public:
    FileOutput(const std::string& path, const WriteOptions& options);

    // Checks the level's place in time, hands a lost stretch before it to writeLost() and the
    // level to writeLevel().
    void append(const Level& level) final;
    // finish(), then the file put in place.
    void commit() final;

protected:
    virtual void writeLevel(const Level& level) = 0;
    // The capture lost [startNs, endNs). By default a format that cannot mark it writes it as
    // idle when the options ask for that and refuses it with LostStretch otherwise.
    virtual void writeLost(std::int64_t startNs, std::int64_t endNs);
    // The end of the file, written before it is put in place.
    virtual void finish() {}
    // The format's name in a message: "a trace text".
    virtual std::string formatName() const = 0;

    // Throws Stopped when the options' stop flag is raised.
    void stopIfAsked() const;
    saving::SafeFile& file() { return file_; }
    const std::string& path() const { return file_.target(); }
    const WriteOptions& options() const { return options_; }

private:
    saving::SafeFile file_;
    WriteOptions options_;
    std::int64_t endNs_ = 0;  // where the last level ended
};

// A time for a message: "1.234567 s".
std::string secondsText(std::int64_t ns);

// A time (not negative) to the nearest microsecond, and never past the latest microsecond whose
// nanoseconds a capture holds, so that a file written in microseconds reads back.
std::int64_t roundedUs(std::int64_t ns);

}  // namespace capture
