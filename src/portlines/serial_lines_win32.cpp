// SPDX-License-Identifier: MIT
// Serial lines on Windows: COMn opened exclusively as \\.\COMn through the communications
// API, the output lines driven by the break condition and the escape functions.
#include <windows.h>

#include <string>
#include <utility>

#include "portlines/serial_lines.h"
#include "portlines/wide_text.h"

namespace portlines {

namespace {

static_assert(sizeof(HANDLE) == sizeof(std::intptr_t));

HANDLE toHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t fromHandle(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

BYTE parityCode(Parity parity) {
    switch (parity) {
        case Parity::Even:
            return EVENPARITY;
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
        case Parity::None:
            break;
    }
    return NOPARITY;
}

BYTE stopBitsCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::OneAndHalf:
            return ONE5STOPBITS;
        case StopBits::Two:
            return TWOSTOPBITS;
        case StopBits::One:
            break;
    }
    return ONESTOPBIT;
}

// Applies the port text's settings with no flow control of any kind, so that the output
// lines stay where the program puts them and the input lines are only read.
// Why CreateFile failed: a port in use by another program is refused as access denied.
OpenResult openFailure(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenResult::Busy;
        default:
            return OpenResult::NotFound;
    }
}

// A device without a communications state is no serial port.
OpenResult applySettings(HANDLE port, const PortSettings& settings) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(port, &dcb)) {
        return OpenResult::NotATerminal;
    }
    dcb.BaudRate = static_cast<DWORD>(settings.baud);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = parityCode(settings.parity);
    dcb.StopBits = stopBitsCode(settings.stopBits);
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity == Parity::None ? FALSE : TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(port, &dcb) != 0 ? OpenResult::Opened : OpenResult::SettingsRefused;
}

// The system's words for an error, without the full stop and line end it ends with.
std::string errorText(DWORD error) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == '.' || text[length - 1] == ' ')) {
        --length;
    }
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

}  // namespace

// Windows gives a port's settings back by itself when its handle closes.
struct SerialLines::SavedSettings {};

SerialLines::SerialLines(std::string devicePrefix) : devicePrefix_(std::move(devicePrefix)) {}

SerialLines::~SerialLines() {
    close();
}

// The device namespace form, which also reaches COM10 and above.
std::string SerialLines::defaultDevicePrefix() {
    return R"(\\.\COM)";
}

std::string SerialLines::devicePath(int portNumber) const {
    return devicePrefix_ + std::to_string(portNumber);
}

OpenResult SerialLines::open(const PortSettings& settings) {
    const std::string path = devicePath(settings.portNumber);
    if (isOpen() && path == openPath_) {
        // The driver would refuse this program a second handle to its own port.
        return applySettings(toHandle(handle_), settings);
    }
    // Share mode 0: the port is ours alone while it is open.
    HANDLE port = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return openFailure(GetLastError());
    }
    const OpenResult result = applySettings(port, settings);
    if (result != OpenResult::Opened) {
        CloseHandle(port);
        return result;
    }
    close();
    handle_ = fromHandle(port);
    openPath_ = path;
    return OpenResult::Opened;
}

void SerialLines::close() {
    if (!isOpen()) {
        return;
    }
    HANDLE port = toHandle(handle_);
    handle_ = kNoHandle;
    openPath_.clear();
    failure_.clear();
    ClearCommBreak(port);
    CloseHandle(port);
}

void SerialLines::setTxd(bool on) {
    if (!isOpen()) {
        return;
    }
    if (on) {
        SetCommBreak(toHandle(handle_));
    } else {
        ClearCommBreak(toHandle(handle_));
    }
}

void SerialLines::setRts(bool on) {
    if (isOpen()) {
        EscapeCommFunction(toHandle(handle_), on ? SETRTS : CLRRTS);
    }
}

void SerialLines::setDtr(bool on) {
    if (isOpen()) {
        EscapeCommFunction(toHandle(handle_), on ? SETDTR : CLRDTR);
    }
}

std::string SerialLines::environmentVariable(int portNumber) {
    return "TARVIK_COM" + std::to_string(portNumber);
}

bool SerialLines::modemLinesReadable() const {
    DWORD status = 0;
    return isOpen() && GetCommModemStatus(toHandle(handle_), &status) != 0;
}

std::int16_t SerialLines::dcd() {
    if (!isOpen()) {
        return 1;
    }
    DWORD status = 0;
    if (!GetCommModemStatus(toHandle(handle_), &status)) {
        if (failure_.empty()) {
            failure_ = errorText(GetLastError());
        }
        return 1;
    }
    return (status & MS_RLSD_ON) != 0 ? 1 : 0;
}

}  // namespace portlines
