// SPDX-License-Identifier: MIT
// tarvik.exe: the Win32 window on the real port library, a serial port's lines (COM1 and
// COM2 are the machine's) and the system clock.
#include <string>
#include <vector>

#include "options/parser.h"
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "program_output.h"
#include "ui/win32/form1_win32.h"
#include "ui/window_arguments.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    constexpr ui::WindowProgram kProgram = ui::WindowProgram::Tarvik;
    const std::vector<std::string> arguments = win32_program::arguments();
    if (const options::Info info = options::infoAsked(arguments); info != options::Info::None) {
        win32_program::sayOut(options::infoText(ui::windowProgram(kProgram), info));
        return 0;
    }
    if (const std::string error = ui::windowArgumentsError(kProgram, arguments); !error.empty()) {
        const std::string& name = ui::windowProgram(kProgram).name;
        win32_program::sayError(name + ": " + error + "\nTry '" + name + " --help'.\n");
        return 2;
    }
    // Declared before the window, so that the port is still there when the window closes it.
    portlines::SerialLines lines;
    portlines::SystemPort port(lines);
    ui::win32::Form1 w(port, instance, true);
    return ui::win32::runProgram(w, show);
}
