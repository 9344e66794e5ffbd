// SPDX-License-Identifier: MIT
// tarvik-demo.exe: the Win32 window on a virtual receiver lit by a virtual remote control,
// so that the tool can be tried without hardware. The window is the same as in tarvik.exe.
#include <optional>

#include "demo/virtual_remote.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "ui/win32/form1_win32.h"
#include "window_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    if (const std::optional<int> status = win32_program::answerArguments(ui::WindowProgram::Demo)) {
        return *status;
    }
    // Declared before the window, so that the port is still there when the window closes it.
    demo::VirtualRemote remote;
    portlines::SystemClock time;
    demo::VirtualReceiver receiver(remote, time);
    portlines::SystemPort port(receiver);
    ui::win32::Form1 w(port, instance, true);
    return ui::win32::runProgram(w, show);
}
