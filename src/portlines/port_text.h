// SPDX-License-Identifier: MIT
// Port texts: the mode-string form "COM1: baud=9600 data=8 parity=N stop=1" and the
// short form "COM2,1200,N,8,1", parsed and validated into the settings of one port.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace portlines {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct PortSettings {
    int portNumber = 1;  // COMn: n, counted from 1
    std::int32_t baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    bool operator==(const PortSettings&) const = default;
};

// The settings a port text names, or nothing if the text is not a valid port text.
std::optional<PortSettings> parsePortText(std::string_view text);

}  // namespace portlines
