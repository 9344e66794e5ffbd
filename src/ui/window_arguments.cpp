// SPDX-License-Identifier: MIT
// The window programs' rows and their help.
#include "ui/window_arguments.h"

#include "options/common.h"

namespace ui {

namespace {

options::Program makeProgram(WindowProgram which) {
    options::Program p;
    const bool demo = which == WindowProgram::Demo;
    p.name = demo ? "tarvik-demo" : "tarvik";
    p.synopsis = {"", "--help | --version"};
    p.description =
        demo ? "Opens Tarvik's window on a virtual receiver lit by a virtual remote control, so\n"
               "that the tool can be tried without hardware: choose COM1 or COM2, then \"RC5\n"
               "starten\" or \"Detail lesen\". The window is the same as tarvik's.\n"
             : "Opens the window in which RC-5 infrared remote controls are tested through a\n"
               "receiver on a serial port's DCD line: choose COM1 or COM2, then \"RC5 starten\"\n"
               "to decode a key press or \"Detail lesen\" to record the line.\n";
    p.options = {options::helpOption(), options::versionOption()};
    return p;
}

}  // namespace

const options::Program& windowProgram(WindowProgram which) {
    static const options::Program tarvik = makeProgram(WindowProgram::Tarvik);
    static const options::Program demo = makeProgram(WindowProgram::Demo);
    return which == WindowProgram::Demo ? demo : tarvik;
}

std::string windowArgumentsError(WindowProgram which, const std::vector<std::string>& arguments) {
    const options::ParseResult result = options::parse(windowProgram(which), arguments);
    if (!result.parsed) {
        return result.error;
    }
    if (!result.parsed->operands().empty()) {
        return "the window opens no file: \"" + result.parsed->operands().front() + "\"";
    }
    return {};
}

}  // namespace ui
