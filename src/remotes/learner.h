// SPDX-License-Identifier: MIT
// Learning a remote: key names asked for one after another, each key's presses taken as the
// key-press search gives them, checked against each other and against the keys learned
// before, and the remote built from them. A program feeds it the names typed and the presses
// it reads and shows what it says back; the learner reads no source and knows no window.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "capture/level.h"
#include "protocols/frame.h"
#include "remotes/remote.h"

namespace remotes {

// What the learner waits for next.
enum class LearnStep { Name, Press, Done };

// What the learner made of a name or a press: taken or not, and what to tell the user.
struct LearnReply {
    bool taken = false;
    std::string message;
};

// Two presses of one key that agree (a toggle flipped). A press that agrees with none before
// it is kept beside them, so that a wrong key pressed first, or another key's press between
// two of the one asked for, costs no more than that press.
class Learner {
public:
    // `names`: the keys to learn, in order (from the command line or a list file). None: the
    // user names each key as it comes, and an empty name ends. Throws std::invalid_argument
    // for an empty name, a name with a control character or one given twice.
    Learner(std::string remoteName, std::vector<std::string> names);

    LearnStep step() const;
    // "press POWER…", "press POWER again…", "name the next key (nothing to finish):",
    // "learned 5 keys".
    std::string prompt() const;
    // The key being learned; empty while a name is awaited.
    const std::string& keyName() const { return current_; }

    // The name typed for the next key, while step() is Name; an empty name ends.
    LearnReply name(const std::string& typed);
    // One press as the key-press search found it, and the line's levels across it (a raw key
    // is kept from them where no row reads the press). Ignored unless step() is Press.
    LearnReply press(const protocols::KeyPress& press, std::span<const capture::Level> levels);
    // The key asked for is left out and the next one asked for.
    LearnReply skip();
    // Ends now; a key still asked for is left out.
    void finish();

    const Remote& remote() const { return remote_; }

private:
    void nextKey();

    Remote remote_;
    std::vector<std::string> names_;
    bool freeNames_;
    std::size_t nextName_ = 0;
    std::string current_;
    std::vector<Key> presses_;  // of the key asked for, none agreeing with another
    bool done_ = false;
};

// Whether two raw keys are presses of one key: as many runs, each within the tolerance of a
// demodulating receiver.
bool rawAgrees(const Raw& a, const Raw& b);

}  // namespace remotes
