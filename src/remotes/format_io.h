// SPDX-License-Identifier: MIT
// Each format's reader and writer (one source file each), and what the writers share: a key
// as raw timings of one frame or of a press, with the gap after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remotes/formats.h"
#include "remotes/remote.h"
#include "remotes/text.h"

namespace remotes::io {

Remote readFlipper(std::string_view content, const std::string& name);
Written writeFlipper(const Remote& remote);
Remote readLircd(std::string_view content, const std::string& name);
Written writeLircd(const Remote& remote);
Remote readPronto(std::string_view content, const std::string& name);
Written writePronto(const Remote& remote);
Remote readIrdb(std::string_view content, const std::string& name);
Written writeIrdb(const Remote& remote);
Remote readGirr(std::string_view content, const std::string& name);
Written writeGirr(const Remote& remote);
Remote readBroadlink(std::string_view content, const std::string& name);
Written writeBroadlink(const Remote& remote);
Remote readEsphome(std::string_view content, const std::string& name);
Written writeEsphome(const Remote& remote);
Remote readTasmota(std::string_view content, const std::string& name);
Written writeTasmota(const Remote& remote);
Remote readMode2(std::string_view content, const std::string& name);
Written writeMode2(const Remote& remote);

// One Pronto code's words as a key (Girr's ccf holds them too); `line` names where it stands.
Key prontoKey(std::string_view words, const std::string& name, int line);

// The quiet after a raw key when a format needs one and the key does not say (longer than
// the quiet inside any frame, shorter than any remote's repeat period).
inline constexpr std::uint32_t kDefaultGapUs = 40'000;
inline constexpr std::uint32_t kDefaultCarrierHz = 38'000;

// A key as raw timings, one frame of it (a decoded key through its encoder, a raw key as it
// is), and the quiet a format should put after it. Throws std::invalid_argument (the reason)
// for a code of a row not read here yet.
struct RawFrame {
    Raw raw;
    std::uint32_t gapUs = kDefaultGapUs;
};
RawFrame rawFrameOf(const Key& key);
// The repeat frame of a decoded key (NEC's repeat code, JVC's frame without its header, the
// frame again elsewhere), for formats that hold a repeat part.
RawFrame repeatFrameOf(const Key& key);

// A file of one code a line (Pronto hex, Broadlink's base64): blank lines and # comments
// passed over, each other line a key named KEY1, KEY2, ... by `keyOfLine`. Throws
// FormatError(0, "no " + what) for a file without one.
Remote readCodeLines(std::string_view content, const std::string& name,
                     Key (*keyOfLine)(const text::Line& line, std::string name),
                     std::string_view what);

// The key's name made fit for a format without spaces, with a warning when it changed.
std::string nameWithoutSpaces(const Key& key, std::vector<Warning>& warnings);

}  // namespace remotes::io
