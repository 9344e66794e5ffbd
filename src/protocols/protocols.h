// SPDX-License-Identifier: MIT
// The protocols the key-press search knows, in the order it tries them at each burst.
#pragma once

#include <span>

#include "protocols/decoder.h"

namespace protocols {

std::span<const Protocol> knownProtocols();

}  // namespace protocols
