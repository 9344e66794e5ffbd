// SPDX-License-Identifier: MIT
// A remote file opened as a capture: its raw keys' levels one after another, each followed by
// a quiet that closes its press, with each key's name and time span; its decoded keys kept as
// the file gave them. What tarvik-decode and the scope open when they are given a remote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/level.h"
#include "protocols/key_presses.h"
#include "reading/files.h"
#include "remotes/formats.h"
#include "remotes/remote.h"

namespace remotes {

// Quiet before the first key and after each: longer than any protocol's repeat period, so
// that each key's press ends before the next key begins.
inline constexpr std::int64_t kQuietBeforeKeysNs = 2 * protocols::kRestProofNs;
inline constexpr std::int64_t kQuietAfterKeyNs = 4 * protocols::kRestProofNs;

// A raw key's place in the capture: from its first burst to the end of the quiet after it.
struct KeySpan {
    std::string name;
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
    friend bool operator==(const KeySpan&, const KeySpan&) = default;
};

struct RemoteCapture {
    std::string name;                    // the remote's
    std::vector<capture::Level> levels;  // the raw keys', from the capture's start
    std::vector<KeySpan> spans;          // one per raw key, in the file's order
    std::vector<Key> parsed;             // the decoded keys, in the file's order
};

RemoteCapture captureOf(const Remote& remote);

// The name of the key whose span holds the time; empty when none does.
std::string keyNameAt(std::span<const KeySpan> spans, std::int64_t timeNs);

// The capture's levels as a stream, for the reading; the spans stay with it.
class RemoteLevels : public capture::LevelStream {
public:
    explicit RemoteLevels(RemoteCapture capture);
    bool read(std::vector<capture::Level>& out, std::size_t max) override;
    const capture::CaptureInfo& info() const override { return info_; }
    const RemoteCapture& remote() const { return capture_; }

private:
    RemoteCapture capture_;
    capture::CaptureInfo info_;
    std::size_t next_ = 0;
};

// The remote format a file is opened in rather than as a capture, by its name's extension;
// nothing for another name and for mode2 text, which the capture reader reads in bounded
// memory whatever its length and with its lost stretches.
std::optional<Format> remoteFormatOfName(const std::string& path);
// The same by the file's first lines, for a file whose name does not tell; nothing when they
// do not tell either, or the file cannot be read.
std::optional<Format> remoteFormatOfContent(const std::string& path);

// Reads the remote file as a capture. Throws capture::ReadError naming the file, and for a
// damaged file the line and the reason; also for a remote with no keys at all.
RemoteCapture readRemoteCapture(const std::string& path, Format format);

// Any file a program opens to decode or show: a remote file (by its name, or by its content
// where the name is none the capture readers know) as a RemoteLevels, else a capture or sound
// file through reading::openAnyFile. Throws capture::ReadError naming the file and why.
std::unique_ptr<capture::LevelStream> openCaptureOrRemote(const std::string& path,
                                                          const reading::FileOptions& options);

}  // namespace remotes
