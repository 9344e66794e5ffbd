// SPDX-License-Identifier: MIT
// The kernel IR rig's judge, apart from the emulated PC: the protocols that both the kernel
// (its encoders through ir-ctl, its decoders in scancode mode) and Tarvik know, how the
// kernel splits each one's scancode and what Tarvik must read from it, the scancodes at the
// fields' edges, and the verdicts on Tarvik's key presses and on the kernel's own reading of
// the same signal. Plain data in, verdicts out, so that it is tested on the host.
//
// A protocol is one row of kernelProtocols(): a new one (Sanyo, Sharp, XMP ...) is a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocols/frame.h"

namespace rig::kernel {

// One field of a kernel scancode: `width` bits from bit `shift`.
struct ScancodeField {
    const char* name;
    int shift;
    int width;
};

// What Tarvik must read from a frame of a scancode.
struct ExpectedPress {
    std::string protocol;
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;
    std::optional<bool> valid;  // only where the protocol carries a check
};

struct KernelProtocol {
    const char* irCtlName;  // as ir-ctl -S names it
    std::uint16_t rcProto;  // the kernel's enum rc_proto, as LIRC_MODE_SCANCODE reports it
    const char* decoder;    // the name in /sys/class/rc/rcN/protocols that decodes it
    std::vector<ScancodeField> fields;
    std::uint64_t fixedBits;  // set in every scancode of the protocol (MCE's customer)
    ExpectedPress (*expected)(std::uint64_t scancode);
    // Bits of the kernel's reported scancode that the sent one does not fix (MCE's toggle).
    std::uint64_t reportedMask = ~std::uint64_t{0};
    // Whether Tarvik reads the protocol yet. A row it does not is sent all the same: the
    // kernel's reading is checked, Tarvik's is shown, and the rig fails once Tarvik reads it
    // right, so that the row is then marked read.
    bool tarvikReads = true;
};

// Every protocol the rig checks, in the order it checks them.
const std::vector<KernelProtocol>& kernelProtocols();
const KernelProtocol* kernelProtocol(const std::string& irCtlName);

// The scancodes at the fields' edges: every field 0, every field all ones, every field
// alternating from a 1 in its lowest bit, and from a 0.
std::vector<std::uint64_t> edgeScancodes(const KernelProtocol& protocol);

// A scancode as ir-ctl takes it: "nec:0x4012".
std::string scancodeArgument(const KernelProtocol& protocol, std::uint64_t scancode);

// How the frames sent were timed: separate sends (ir-ctl's -S repeated, each a send of its
// own, any grouping into presses is right as long as every frame is read) or one send with
// the frames at the protocol's repeat period (one press, the rest its repeats).
enum class Repeats { Separate, OnePress };

// Tarvik's presses for `frames` frames of `scancode`: empty when right, else what is wrong.
std::string judgePresses(const KernelProtocol& protocol, std::uint64_t scancode, int frames,
                         Repeats repeats, const std::vector<protocols::KeyPress>& presses);

// One scancode as the kernel's decoders reported it (struct lirc_scancode).
struct ScancodeEvent {
    std::uint16_t rcProto;
    std::uint64_t scancode;
    std::uint16_t flags;
};

// The kernel's reading of the same signal, as its decoders report it on a second descriptor
// of the same /dev/lircN set to scancode mode (a raw receiver's features do not list
// scancode receiving, yet every descriptor chooses its own mode): one report per frame, each
// of the protocol (enum rc_proto) and the scancode sent, bits outside the row's
// reportedMask aside; the flags (repeat, toggle) are not compared. Empty when it agrees,
// else how it differs, as "rc_proto:scancode".
std::string judgeKernelReading(const KernelProtocol& protocol, std::uint64_t scancode, int frames,
                               const std::vector<ScancodeEvent>& events);

// A press as tarvik-decode --format jsonl prints it, read back: its protocol, address,
// command, extra code, repeats and check. Nothing for another line (the summary) or a press
// line without its protocol, address or command.
std::optional<protocols::KeyPress> pressOfJsonLine(const std::string& line);

// A press as the judge shows it: "NEC a=0x40 c=0x12 repeats 0".
std::string pressText(const protocols::KeyPress& press);

}  // namespace rig::kernel
