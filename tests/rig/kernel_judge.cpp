// SPDX-License-Identifier: MIT
// The kernel IR rig's judge: the protocol rows with the kernel's scancode layouts (as its
// encoders and decoders split them) and Tarvik's fields for each, and the verdicts.
#include "kernel_judge.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace rig::kernel {

namespace {

constexpr std::uint32_t kByte = 0xff;

std::uint32_t bits(std::uint64_t scancode, int shift, int width) {
    return static_cast<std::uint32_t>((scancode >> shift) & ((std::uint64_t{1} << width) - 1));
}

std::string hex(std::uint64_t value) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%llx", static_cast<unsigned long long>(value));
    return text.data();
}

// NEC's four bytes in the order sent; the kernel names the scancode by which copies are
// inverted, Tarvik reads the first two bytes as one address unless the second inverts the
// first, and checks the command's copy.
ExpectedPress necBytes(std::uint32_t address, std::uint32_t addressCopy, std::uint32_t command,
                       std::uint32_t commandCopy) {
    ExpectedPress press;
    const bool plain = (address ^ addressCopy) == kByte;
    press.protocol = plain ? "NEC" : "NECext";
    press.address = plain ? address : address | addressCopy << 8;
    press.command = command;
    press.valid = (command ^ commandCopy) == kByte;
    return press;
}

ExpectedPress nec(std::uint64_t s) {
    return necBytes(bits(s, 8, 8), ~bits(s, 8, 8) & kByte, bits(s, 0, 8), ~bits(s, 0, 8) & kByte);
}
ExpectedPress necx(std::uint64_t s) {
    return necBytes(bits(s, 16, 8), bits(s, 8, 8), bits(s, 0, 8), ~bits(s, 0, 8) & kByte);
}
ExpectedPress nec32(std::uint64_t s) {
    return necBytes(bits(s, 16, 8), bits(s, 24, 8), bits(s, 0, 8), bits(s, 8, 8));
}
// RC-5's seventh command bit is the inverted second start bit: Tarvik's RC-5X reads those.
ExpectedPress rc5(std::uint64_t s) {
    const std::uint32_t command = bits(s, 0, 7);
    return {command >= 64 ? "RC-5X" : "RC-5", bits(s, 8, 5), command, {}, {}};
}
// RC-5X with its 20 bits: system, command (the seventh bit the inverted second start bit)
// and the extension after the pause.
ExpectedPress rc5x20(std::uint64_t s) {
    return {"RC-5X-20", bits(s, 16, 5), bits(s, 8, 7), bits(s, 0, 6), {}};
}
ExpectedPress rc6Mode6A20(std::uint64_t s) {
    return {"RC-6A-20", bits(s, 8, 12), bits(s, 0, 8), {}, {}};
}
ExpectedPress rc6Mode0(std::uint64_t s) {
    return {"RC-6", bits(s, 8, 8), bits(s, 0, 8), {}, {}};
}
ExpectedPress rc6Mode6(std::uint64_t s) {
    return {"RC-6A", bits(s, 8, 8), bits(s, 0, 8), bits(s, 16, 16), {}};
}
// MCE's toggle is the address's top bit; Tarvik reads it as the toggle, not the address.
ExpectedPress rc6Mce(std::uint64_t s) {
    return {"RC-6A", bits(s, 8, 7), bits(s, 0, 8), bits(s, 16, 16), {}};
}
ExpectedPress jvc(std::uint64_t s) {
    return {"JVC", bits(s, 8, 8), bits(s, 0, 8), {}, {}};
}
ExpectedPress sony12(std::uint64_t s) {
    return {"Sony12", bits(s, 16, 5), bits(s, 0, 7), {}, {}};
}
ExpectedPress sony15(std::uint64_t s) {
    return {"Sony15", bits(s, 16, 8), bits(s, 0, 7), {}, {}};
}
ExpectedPress sony20(std::uint64_t s) {
    return {"Sony20", bits(s, 16, 5), bits(s, 0, 7), bits(s, 8, 8), {}};
}

// The kernel's enum rc_proto.
constexpr std::uint16_t kRc5 = 2;
constexpr std::uint16_t kRc5x20 = 3;
constexpr std::uint16_t kJvc = 5;
constexpr std::uint16_t kSony12 = 6;
constexpr std::uint16_t kSony15 = 7;
constexpr std::uint16_t kSony20 = 8;
constexpr std::uint16_t kNec = 9;
constexpr std::uint16_t kNecx = 10;
constexpr std::uint16_t kNec32 = 11;
constexpr std::uint16_t kRc6Mode0 = 15;
constexpr std::uint16_t kRc6Mode6A20 = 16;
constexpr std::uint16_t kRc6Mode6A24 = 17;
constexpr std::uint16_t kRc6Mode6A32 = 18;
constexpr std::uint16_t kRc6Mce = 19;

constexpr std::uint64_t kMceCustomer = 0x800f'0000;
constexpr std::uint64_t kLongCustomer = 0x8000'0000;  // RC-6A's 16-bit customer
constexpr std::uint64_t kMceToggle = 0x8000;

// The text after "KEY": in a line of tarvik-decode's JSON (one object on a line, keys
// without escapes); empty when the key is not there.
std::string_view jsonValue(std::string_view line, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\":";
    const std::size_t at = line.find(quoted);
    if (at == std::string_view::npos) {
        return {};
    }
    return line.substr(at + quoted.size());
}

std::optional<std::uint32_t> jsonNumber(std::string_view line, std::string_view key) {
    const std::string_view value = jsonValue(line, key);
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end == value.data()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<protocols::KeyPress> pressOfJsonLine(const std::string& line) {
    const std::string_view name = jsonValue(line, "protocol");
    const std::size_t close = name.find('"', 1);
    const std::optional<std::uint32_t> address = jsonNumber(line, "address");
    const std::optional<std::uint32_t> command = jsonNumber(line, "command");
    if (name.empty() || name.front() != '"' || close == std::string_view::npos || !address ||
        !command) {
        return std::nullopt;
    }
    protocols::KeyPress press;
    press.protocol = std::string(name.substr(1, close - 1));
    press.address = *address;
    press.command = *command;
    press.extra = jsonNumber(line, "extra");
    press.repeats = static_cast<int>(jsonNumber(line, "repeats").value_or(0));
    const std::string_view valid = jsonValue(line, "valid");
    if (valid.starts_with("true")) {
        press.valid = true;
    } else if (valid.starts_with("false")) {
        press.valid = false;
    }
    return press;
}

const std::vector<KernelProtocol>& kernelProtocols() {
    static const std::vector<KernelProtocol> rows = {
        {"nec", kNec, "nec", {{"address", 8, 8}, {"command", 0, 8}}, 0, &nec},
        {"necx",
         kNecx,
         "nec",
         {{"address", 16, 8}, {"address's second byte", 8, 8}, {"command", 0, 8}},
         0,
         &necx},
        {"nec32",
         kNec32,
         "nec",
         {{"address", 16, 8},
          {"address's second byte", 24, 8},
          {"command", 0, 8},
          {"command's second byte", 8, 8}},
         0,
         &nec32},
        {"rc5", kRc5, "rc-5", {{"address", 8, 5}, {"command", 0, 7}}, 0, &rc5},
        {"rc5x_20",
         kRc5x20,
         "rc-5",
         {{"system", 16, 5}, {"command", 8, 7}, {"extension", 0, 6}},
         0,
         &rc5x20,
         ~std::uint64_t{0},
         false},
        {"rc6_0", kRc6Mode0, "rc-6", {{"address", 8, 8}, {"command", 0, 8}}, 0, &rc6Mode0},
        {"rc6_6a_20",
         kRc6Mode6A20,
         "rc-6",
         {{"data", 8, 12}, {"command", 0, 8}},
         0,
         &rc6Mode6A20,
         ~std::uint64_t{0},
         false},
        {"rc6_6a_24",
         kRc6Mode6A24,
         "rc-6",
         {{"customer", 16, 7}, {"address", 8, 8}, {"command", 0, 8}},
         0,
         &rc6Mode6},
        {"rc6_6a_32",
         kRc6Mode6A32,
         "rc-6",
         {{"customer", 16, 15}, {"address", 8, 8}, {"command", 0, 8}},
         kLongCustomer,
         &rc6Mode6},
        {"rc6_mce",
         kRc6Mce,
         "rc-6",
         {{"address", 8, 7}, {"command", 0, 8}},
         kMceCustomer,
         &rc6Mce,
         ~kMceToggle},
        {"jvc", kJvc, "jvc", {{"address", 8, 8}, {"command", 0, 8}}, 0, &jvc},
        {"sony12", kSony12, "sony", {{"device", 16, 5}, {"function", 0, 7}}, 0, &sony12},
        {"sony15", kSony15, "sony", {{"device", 16, 8}, {"function", 0, 7}}, 0, &sony15},
        {"sony20",
         kSony20,
         "sony",
         {{"device", 16, 5}, {"subdevice", 8, 8}, {"function", 0, 7}},
         0,
         &sony20},
    };
    return rows;
}

const KernelProtocol* kernelProtocol(const std::string& irCtlName) {
    for (const KernelProtocol& row : kernelProtocols()) {
        if (irCtlName == row.irCtlName) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<std::uint64_t> edgeScancodes(const KernelProtocol& protocol) {
    // Each field filled with a pattern cut to its width.
    const std::uint64_t patterns[] = {0, ~std::uint64_t{0}, 0x5555'5555'5555'5555ULL,
                                      0xaaaa'aaaa'aaaa'aaaaULL};
    std::vector<std::uint64_t> scancodes;
    for (const std::uint64_t pattern : patterns) {
        std::uint64_t scancode = protocol.fixedBits;
        for (const ScancodeField& field : protocol.fields) {
            scancode |= (pattern & ((std::uint64_t{1} << field.width) - 1)) << field.shift;
        }
        scancodes.push_back(scancode);
    }
    return scancodes;
}

std::string scancodeArgument(const KernelProtocol& protocol, std::uint64_t scancode) {
    return std::string(protocol.irCtlName) + ":" + hex(scancode);
}

std::string pressText(const protocols::KeyPress& press) {
    std::string text = press.protocol + " a=" + hex(press.address) + " c=" + hex(press.command);
    if (press.extra) {
        text += " x=" + hex(*press.extra);
    }
    if (press.valid && !*press.valid) {
        text += " (check fails)";
    }
    return text + " repeats " + std::to_string(press.repeats);
}

std::string judgePresses(const KernelProtocol& protocol, std::uint64_t scancode, int frames,
                         Repeats repeats, const std::vector<protocols::KeyPress>& presses) {
    const ExpectedPress want = protocol.expected(scancode);
    std::string wrong;
    int framesRead = 0;
    for (const protocols::KeyPress& press : presses) {
        framesRead += 1 + press.repeats;
        if (press.protocol != want.protocol || press.address != want.address ||
            press.command != want.command || press.extra != want.extra ||
            (want.valid && press.valid != want.valid)) {
            wrong += (wrong.empty() ? "" : "; ") + pressText(press);
        }
    }
    protocols::KeyPress shown;
    shown.protocol = want.protocol;
    shown.address = want.address;
    shown.command = want.command;
    shown.extra = want.extra;
    shown.valid = want.valid;
    shown.repeats = frames - 1;
    const std::string expected = "expected " + pressText(shown);
    if (!wrong.empty()) {
        return expected + ", read " + wrong;
    }
    if (framesRead != frames) {
        return expected + ", read " + std::to_string(framesRead) + " of " + std::to_string(frames) +
               " frames in " + std::to_string(presses.size()) + " presses";
    }
    if (repeats == Repeats::OnePress && presses.size() != 1) {
        return expected + ", read " + std::to_string(presses.size()) + " presses";
    }
    return {};
}

std::string judgeKernelReading(const KernelProtocol& protocol, std::uint64_t scancode, int frames,
                               const std::vector<ScancodeEvent>& events) {
    std::string seen;
    bool right = events.size() == static_cast<std::size_t>(frames);
    for (const ScancodeEvent& event : events) {
        seen += " " + std::to_string(event.rcProto) + ":" + hex(event.scancode);
        right = right && event.rcProto == protocol.rcProto &&
                (event.scancode & protocol.reportedMask) == (scancode & protocol.reportedMask);
    }
    if (right) {
        return {};
    }
    return "sent " + std::to_string(frames) + " of " + std::to_string(protocol.rcProto) + ":" +
           hex(scancode) + " (rc_proto:scancode), the kernel's decoders reported" +
           (seen.empty() ? " nothing" : seen);
}

}  // namespace rig::kernel
