// SPDX-License-Identifier: MIT
// tarvik-convert: a remote control's file in another IR tool's format.
#include <iostream>
#include <string>
#include <vector>

#include "ending/output_check.h"
#include "options/parser.h"
#include "remotes/convert.h"

int main(int argc, char* argv[]) {
    ending::guardOutput();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = remotes::convert::kExitFailed;
    const options::Info info = options::infoAsked(arguments);
    const remotes::convert::ParsedArguments parsed =
        info == options::Info::None ? remotes::convert::parseArguments(arguments)
                                    : remotes::convert::ParsedArguments{};
    if (info != options::Info::None) {
        std::cout << options::infoText(remotes::convert::program(), info);
        status = remotes::convert::kExitConverted;
    } else if (!parsed.options) {
        std::cerr << "tarvik-convert: " << parsed.error << "\nTry 'tarvik-convert --help'.\n";
    } else {
        status = remotes::convert::run(*parsed.options, std::cout, std::cerr);
    }
    return ending::checkOutput("tarvik-convert", status, remotes::convert::kExitFailed);
}
