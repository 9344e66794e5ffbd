// SPDX-License-Identifier: MIT
// tarvik.exe: the Win32 window on the real port library, a serial port's lines (COM1 and
// COM2 are the machine's) and the system clock.
#include <optional>

#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "ui/win32/form1_win32.h"
#include "window_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    if (const std::optional<int> status =
            win32_program::answerArguments(ui::WindowProgram::Tarvik)) {
        return *status;
    }
    // Declared before the window, so that the port is still there when the window closes it.
    portlines::SerialLines lines;
    portlines::SystemPort port(lines);
    ui::win32::Form1 w(port, instance, true);
    return ui::win32::runProgram(w, show);
}
