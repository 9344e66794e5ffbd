// SPDX-License-Identifier: MIT
// The port library on real hardware: each routine handed to the lines or to the clock.
#include "portlines/system_port.h"

#include <optional>

#include "portlines/port_text.h"

namespace portlines {

std::int16_t SystemPort::OPENCOM(const std::string& portText) {
    const std::optional<PortSettings> settings = parsePortText(portText);
    lastOpenResult_ = settings ? lines_.open(*settings) : OpenResult::SettingsRefused;
    return lastOpenResult_ == OpenResult::Opened ? kOpened : kOpenFailed;
}

void SystemPort::CLOSECOM() {
    lines_.close();
}

void SystemPort::TXD(std::int16_t level) {
    lines_.setTxd(level != 0);
}

void SystemPort::RTS(std::int16_t level) {
    lines_.setRts(level != 0);
}

void SystemPort::DTR(std::int16_t level) {
    lines_.setDtr(level != 0);
}

std::int16_t SystemPort::DCD() {
    return lines_.dcd();
}

void SystemPort::TIMEINIT() {
    clock_.TIMEINIT();
}

std::int32_t SystemPort::TIMEREAD() {
    return clock_.TIMEREAD();
}

void SystemPort::TIMEINITUS() {
    clock_.TIMEINITUS();
}

std::int32_t SystemPort::TIMEREADUS() {
    return clock_.TIMEREADUS();
}

void SystemPort::DELAYUS(std::int32_t us) {
    clock_.DELAYUS(us);
}

void SystemPort::REALTIME(std::int16_t on) {
    clock_.REALTIME(on);
}

}  // namespace portlines
