// SPDX-License-Identifier: MIT
// tarvik-convert: a remote control's file in another IR tool's format.
#include <iostream>
#include <string>
#include <vector>

#include "ending/output_check.h"
#include "remotes/convert.h"
#include "tarvik/version.h"

int main(int argc, char* argv[]) {
    ending::guardOutput();
    const remotes::convert::ParsedArguments parsed =
        remotes::convert::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    int status = remotes::convert::kExitFailed;
    if (!parsed.options) {
        std::cerr << "tarvik-convert: " << parsed.error << "\nTry 'tarvik-convert --help'.\n";
    } else if (parsed.options->help || parsed.options->version) {
        std::cout << (parsed.options->help
                          ? remotes::convert::usageText()
                          : std::string("tarvik-convert ") + tarvik::kVersion + "\n");
        status = remotes::convert::kExitConverted;
    } else {
        status = remotes::convert::run(*parsed.options, std::cout, std::cerr);
    }
    return ending::checkOutput("tarvik-convert", status, remotes::convert::kExitFailed);
}
