// SPDX-License-Identifier: MIT
// tarvik-demo.exe: the Win32 window on a virtual receiver lit by a virtual remote control,
// so that the tool can be tried without hardware. The window is the same as in tarvik.exe.
#include <string>
#include <vector>

#include "demo/virtual_remote.h"
#include "options/parser.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "program_output.h"
#include "ui/win32/form1_win32.h"
#include "ui/window_arguments.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    constexpr ui::WindowProgram kProgram = ui::WindowProgram::Demo;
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
    demo::VirtualRemote remote;
    portlines::SystemClock time;
    demo::VirtualReceiver receiver(remote, time);
    portlines::SystemPort port(receiver);
    ui::win32::Form1 w(port, instance, true);
    return ui::win32::runProgram(w, show);
}
