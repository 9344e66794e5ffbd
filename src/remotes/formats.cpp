// SPDX-License-Identifier: MIT
// The formats' table, the dispatch to each format's reader and writer, and what the writers
// share.
#include "remotes/formats.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "remotes/format_io.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes {

namespace {

constexpr std::array kFormats{
    FormatFacts{Format::Flipper, "flipper", ".ir", "Flipper .ir"},
    FormatFacts{Format::Lircd, "lircd", ".conf", "LIRC lircd.conf"},
    FormatFacts{Format::Pronto, "pronto", ".pronto", "Pronto hex"},
    FormatFacts{Format::Irdb, "irdb", ".csv", "IRDB CSV"},
    FormatFacts{Format::Girr, "girr", ".girr", "Girr XML"},
    FormatFacts{Format::Broadlink, "broadlink", ".broadlink", "Broadlink base64"},
    FormatFacts{Format::Esphome, "esphome", ".yaml", "ESPHome raw"},
    FormatFacts{Format::Tasmota, "tasmota", ".tasmota", "Tasmota IRsend raw"},
    FormatFacts{Format::Mode2, "mode2", ".mode2", "mode2 text"},
};

std::uint64_t lengthUs(const Raw& raw) {
    return std::accumulate(raw.runsUs.begin(), raw.runsUs.end(), std::uint64_t{0});
}

}  // namespace

std::string formatNames() {
    std::string list;
    for (const FormatFacts& facts : formats()) {
        list += (list.empty() ? "" : ", ") + std::string(facts.name);
    }
    return list;
}

std::string formatTable() {
    std::string table;
    for (const FormatFacts& facts : formats()) {
        table += "  " + std::string(facts.name) + std::string(12 - facts.name.size(), ' ') +
                 std::string(facts.title) + " (" + std::string(facts.extension) + ")\n";
    }
    return table;
}

std::span<const FormatFacts> formats() {
    return kFormats;
}

const FormatFacts& factsOf(Format format) {
    for (const FormatFacts& facts : kFormats) {
        if (facts.format == format) {
            return facts;
        }
    }
    throw std::logic_error("a format without facts");
}

std::optional<Format> formatNamed(std::string_view name) {
    const std::string wanted = text::lower(name);
    for (const FormatFacts& facts : kFormats) {
        if (facts.name == wanted) {
            return facts.format;
        }
    }
    return std::nullopt;
}

std::optional<Format> formatOfPath(const std::string& path) {
    const std::string extension = text::lower(std::filesystem::path(path).extension().string());
    if (extension == ".xml") {
        return Format::Girr;
    }
    if (extension == ".yml") {
        return Format::Esphome;
    }
    for (const FormatFacts& facts : kFormats) {
        if (facts.extension == extension) {
            return facts.format;
        }
    }
    return std::nullopt;
}

static Remote readAny(std::string_view text, Format format, const std::string& name) {
    switch (format) {
        case Format::Flipper:
            return io::readFlipper(text, name);
        case Format::Lircd:
            return io::readLircd(text, name);
        case Format::Pronto:
            return io::readPronto(text, name);
        case Format::Irdb:
            return io::readIrdb(text, name);
        case Format::Girr:
            return io::readGirr(text, name);
        case Format::Broadlink:
            return io::readBroadlink(text, name);
        case Format::Esphome:
            return io::readEsphome(text, name);
        case Format::Tasmota:
            return io::readTasmota(text, name);
        case Format::Mode2:
            return io::readMode2(text, name);
    }
    throw std::logic_error("a format without a reader");
}

Remote readRemote(std::string_view text, Format format, const std::string& name) {
    Remote remote = readAny(text, format, name);
    // Names on one line, whatever bytes a file held, so that every format can write them.
    remote.name = text::oneLine(remote.name);
    for (Key& key : remote.keys) {
        key.name = text::oneLine(key.name);
        if (auto* code = std::get_if<Code>(&key.signal)) {
            code->protocol = std::string(text::trim(text::oneLine(code->protocol)));
            if (code->protocol.empty()) {
                throw FormatError(0, "key \"" + key.name + "\" names no protocol");
            }
        }
    }
    return remote;
}

Written writeRemote(const Remote& remote, Format format) {
    switch (format) {
        case Format::Flipper:
            return io::writeFlipper(remote);
        case Format::Lircd:
            return io::writeLircd(remote);
        case Format::Pronto:
            return io::writePronto(remote);
        case Format::Irdb:
            return io::writeIrdb(remote);
        case Format::Girr:
            return io::writeGirr(remote);
        case Format::Broadlink:
            return io::writeBroadlink(remote);
        case Format::Esphome:
            return io::writeEsphome(remote);
        case Format::Tasmota:
            return io::writeTasmota(remote);
        case Format::Mode2:
            return io::writeMode2(remote);
    }
    throw std::logic_error("a format without a writer");
}

int decodeRawKeys(Remote& remote) {
    int decoded = 0;
    for (Key& key : remote.keys) {
        const Raw* raw = key.raw();
        if (raw == nullptr) {
            continue;
        }
        if (const std::optional<Decoded> found = decode(*raw)) {
            key.signal = found->code;
            key.repeat = Repeat{std::max(found->frames, key.repeat.framesPerPress), 0};
            ++decoded;
        }
    }
    return decoded;
}

namespace io {

RawFrame rawFrameOf(const Key& key) {
    if (const Code* code = key.code()) {
        return RawFrame{frameOf(*code), gapAfterUs(*code)};
    }
    RawFrame frame{std::get<Raw>(key.signal), kDefaultGapUs};
    const std::uint64_t length = lengthUs(frame.raw);
    if (key.repeat.periodUs > length) {
        frame.gapUs = static_cast<std::uint32_t>(key.repeat.periodUs - length);
    }
    return frame;
}

RawFrame repeatFrameOf(const Key& key) {
    const Code* code = key.code();
    if (code == nullptr) {
        return rawFrameOf(key);
    }
    const Raw first = frameOf(*code);
    const Raw press = pressOf(Key{key.name, *code, Repeat{2, 0}});
    RawFrame repeat{Raw{{}, press.carrierHz, press.dutyCycle}, 0};
    repeat.raw.runsUs.assign(
        press.runsUs.begin() + static_cast<std::ptrdiff_t>(first.runsUs.size()) + 1,
        press.runsUs.end());
    // The repeat frame's gap is what its own period leaves after it: the first frame's period
    // less the repeat frame's length.
    const std::uint64_t period = lengthUs(first) + gapAfterUs(*code);
    const std::uint64_t length = lengthUs(repeat.raw);
    repeat.gapUs = static_cast<std::uint32_t>(period > length ? period - length : kDefaultGapUs);
    return repeat;
}

Remote readCodeLines(std::string_view content, const std::string& name,
                     Key (*keyOfLine)(const text::Line& line, std::string name),
                     std::string_view what) {
    Remote remote;
    remote.name = name;
    for (const text::Line& line : text::linesOf(content)) {
        const std::string_view trimmed = text::trim(line.text);
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        remote.keys.push_back(keyOfLine(line, "KEY" + std::to_string(remote.keys.size() + 1)));
    }
    if (remote.keys.empty()) {
        throw FormatError(0, "no " + std::string(what));
    }
    return remote;
}

std::string nameWithoutSpaces(const Key& key, std::vector<Warning>& warnings) {
    std::string name = text::withoutSpaces(key.name);
    if (name != key.name) {
        warnings.push_back(
            {key.name, "written as \"" + name + "\": the format's names hold no spaces", false});
    }
    return name;
}

}  // namespace io

}  // namespace remotes
