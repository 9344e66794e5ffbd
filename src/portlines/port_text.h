// SPDX-License-Identifier: MIT
// Port texts: the mode-string form "COM1: baud=9600 data=8 parity=N stop=1" and the
// short form "COM2,1200,N,8,1", parsed and validated into the settings of one port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace portlines {

// The ports a port text can name: COM1 to COM255.
inline constexpr int kLowestPortNumber = 1;
inline constexpr int kHighestPortNumber = 255;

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

// A port's name, "COMn".
std::string portName(int portNumber);

// The port text the window opens COMn with: "COMn: baud=9600 data=8 parity=N stop=1".
std::string windowPortText(int portNumber);

// n of a port's name "COMn" (any case; n from 1 to 255, without leading zeros), or nothing.
std::optional<int> parsePortName(std::string_view text);

}  // namespace portlines
