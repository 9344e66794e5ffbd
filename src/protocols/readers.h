// SPDX-License-Identifier: MIT
// The frame readers of the protocols beside RC-5, each one a protocols::FrameReader, and the
// table the key-press search tries them from.
//
// Every reader takes the levels with bursts at portlines::kBurstLevel, starts at a burst,
// and never looks past the end of the levels; a frame that runs to their end counts as
// ended there. Each one's timing and tolerance are in its own header.
#pragma once

#include <span>

#include "protocols/decoder.h"
#include "protocols/jvc.h"
#include "protocols/kaseikyo.h"
#include "protocols/nec.h"
#include "protocols/rc5x.h"
#include "protocols/rc6.h"
#include "protocols/samsung.h"
#include "protocols/sony.h"
#include "protocols/unknown.h"

namespace protocols {

using jvc::readJvc;
using kaseikyo::readKaseikyo;
using nec::readNec;
using rc5x::readRc5x;
using rc6::readRc6;
using samsung::readSamsung;
using sony::readSony;
using unknown::readUnknown;

// The readers in the order to try them at each burst: those with the most telling leaders
// first (NEC before JVC, whose leaders overlap within the tolerance; the bit counts tell
// them apart), RC-5X by its long first burst, and the unknown signal's summary last of all:
// it takes any run of four bursts or more, so it must stay the last one of the whole table.
// The unknown signal has no repeat period (0).
std::span<const Protocol> extraProtocols();

}  // namespace protocols
