// SPDX-License-Identifier: MIT
// Fuzz target: any command line (the bytes cut into arguments at each zero byte) read by
// every program's rows: tarvik-decode's, tarvik-check's, tarvik-convert's, tarvik-send's, the
// scope's with and without a sound input and the window programs'; stops the run on any fault, or
// on a reading that breaks its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/check_program.h"
#include "decode/arguments.h"
#include "options/common.h"
#include "options/parser.h"
#include "remotes/convert.h"
#include "scope/arguments.h"
#include "sending/send_program.h"
#include "ui/window_arguments.h"

namespace {

void holds(bool kept, const char* what) {
    if (!kept) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    (void)options::infoAsked(arguments);

    const decode::ParsedArguments decoded = decode::parseArguments(arguments);
    holds(decoded.options.has_value() != !decoded.error.empty(), "decode: options and an error");
    if (decoded.options && decoded.options->seconds) {
        holds(*decoded.options->seconds >= 1 && *decoded.options->seconds <= options::kMaxSeconds,
              "decode: seconds past their rule");
    }
    const check::ParsedArguments checked = check::parseArguments(arguments);
    holds(checked.options.has_value() != !checked.error.empty(), "check: options and an error");
    if (checked.options) {
        holds(checked.options->seconds >= 1 && checked.options->seconds <= options::kMaxSeconds,
              "check: seconds past their rule");
    }
    for (const bool sound : {true, false}) {
        const scope::ParsedArguments scoped = scope::parseArguments(arguments, sound);
        holds(scoped.arguments.has_value() != !scoped.error.empty(),
              "scope: arguments and an error");
        if (scoped.arguments) {
            holds(scoped.arguments->files.size() <= 1, "scope: more than one file");
            holds(sound || !scoped.arguments->audioDevice, "scope: --audio without a sound input");
        }
    }
    const remotes::convert::ParsedArguments converted = remotes::convert::parseArguments(arguments);
    holds(converted.options.has_value() != !converted.error.empty(),
          "convert: options and an error");
    if (converted.options) {
        holds(converted.options->to || remotes::formatOfPath(converted.options->output),
              "convert: an output of no format");
    }
    const sending::program::ParsedArguments sent = sending::program::parseArguments(arguments);
    holds(sent.options.has_value() != !sent.error.empty(), "send: options and an error");
    if (sent.options) {
        const int outputs = static_cast<int>(sent.options->lircDevice.has_value()) +
                            static_cast<int>(sent.options->audioDevice.has_value()) +
                            static_cast<int>(!sent.options->save.empty());
        holds(outputs == 1, "send: not one way out");
        holds(sent.options->protocol.has_value() != !sent.options->inputs.empty(),
              "send: both a row and a file, or neither");
    }
    (void)ui::windowArgumentsError(ui::WindowProgram::Tarvik, arguments);
    return 0;
}
