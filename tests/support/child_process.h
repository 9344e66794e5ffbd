// SPDX-License-Identifier: MIT
// Checks run in a child process (POSIX), for what a test must not do to itself: become another
// user, mount in a namespace of its own, be killed. The child reports in text.
#pragma once

#include <functional>
#include <string>

namespace tarvik_test {

// Runs `body` in a forked child and gives what it returned: "" when every check in it held,
// "SKIP: why" when it could not run here, the failed checks otherwise; what it threw, or how it
// ended when it did not end normally.
std::string inChild(const std::function<std::string()>& body);

// "" when `holds`, else "what; " (a child's checks joined into one report).
std::string check(bool holds, const std::string& what);

// In a child: a mount namespace of its own, in which nothing it mounts is seen outside, or why
// not as "SKIP: ..." (it needs root).
std::string ownMounts();

// In a child: becomes the user and group nobody (65534), or says why not as "SKIP: ...".
inline constexpr unsigned kNobody = 65534;
std::string becomeNobody();

}  // namespace tarvik_test

// A child's report as a test's result: skipped with its reason, or expected to be empty.
#define TARVIK_EXPECT_CHILD(body)                                 \
    do {                                                          \
        const std::string childSaid = tarvik_test::inChild(body); \
        if (childSaid.starts_with("SKIP: ")) {                    \
            GTEST_SKIP() << childSaid.substr(6);                  \
        }                                                         \
        EXPECT_EQ(childSaid, "");                                 \
    } while (false)
