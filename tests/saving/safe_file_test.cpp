// SPDX-License-Identifier: MIT
// The safe writer against every kind of target, user and stop: the old file intact or the
// new one whole, nothing else touched, no temporary file left. Cases that need root or a
// mount namespace of their own run in a child process and skip themselves without them.
#include "saving/safe_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/child_process.h"
#include "support/target_kinds.h"
#endif

namespace {

namespace fs = std::filesystem;
using saving::SafeFile;
using saving::WriteError;

using Folder = tarvik_test::TempFolder;

using tarvik_test::contentOf;
using tarvik_test::namesIn;
using tarvik_test::putFile;

// The error a write through a SafeFile gives, or "" when it was put in place.
std::string saveGives(const std::string& target, const std::string& bytes) {
    try {
        saving::writeWholeFile(target, bytes);
        return "";
    } catch (const WriteError& error) {
        return error.what();
    }
}

TEST(TemporaryName, IsOursAndOnlyOurs) {
    struct Case {
        const char* name;
        std::string text;
        bool ours;
    };
    const Case cases[] = {
        {"as made", saving::temporaryName(0x0123456789abcdefULL), true},
        {"the pattern", ".tarvik-0123456789abcdef.part", true},
        {"upper-case digits", ".tarvik-0123456789ABCDEF.part", false},
        {"a digit short", ".tarvik-0123456789abcde.part", false},
        {"another program's", ".other-0123456789abcdef.part", false},
        {"the older writer's name", "capture.vcd.123456.part", false},
        {"no dot in front", "tarvik-0123456789abcdef.part", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saving::isTemporaryName(c.text), c.ours) << c.name << ": " << c.text;
    }
    EXPECT_EQ(saving::temporaryName(0x0123456789abcdefULL), ".tarvik-0123456789abcdef.part");
}

// What a new or replaced file holds, and that nothing else is left in its folder.
TEST(SafeFile, WritesNewAndExistingFilesWhole) {
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file there
        std::string bytes;
    };
    const Case cases[] = {
        {"a new file", nullptr, "1=100\r\n0=889\r\n"},
        {"an existing file, longer", "old", std::string(300'000, 'x') + "end"},
        {"an existing file, shorter", "old contents, longer than the new", "new"},
        {"an empty file", nullptr, ""},
    };
    for (const Case& c : cases) {
        const Folder folder;
        if (c.before != nullptr) {
            putFile(folder.path() / "out.txt", c.before);
        }
        EXPECT_EQ(saveGives(folder / "out.txt", c.bytes), "") << c.name;
        EXPECT_EQ(contentOf(folder.path() / "out.txt"), c.bytes) << c.name;
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"out.txt"}) << c.name;
    }
}

TEST(SafeFile, TheOldFileStandsUntilCommitAndWithoutIt) {
    const Folder folder;
    putFile(folder.path() / "out.vcd", "old");
    {
        SafeFile file(folder / "out.vcd");
        file.write(std::string(200'000, 'n'));
        EXPECT_EQ(contentOf(folder.path() / "out.vcd"), "old");
        EXPECT_EQ(namesIn(folder.path()).size(), 2U) << "the temporary file beside it";
        EXPECT_TRUE(saving::isTemporaryName(file.temporaryPath().filename().string()));
    }
    EXPECT_EQ(contentOf(folder.path() / "out.vcd"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"out.vcd"});
}

TEST(SafeFile, GoesBackToFillInAHeader) {
    const Folder folder;
    SafeFile file(folder / "out.bin");
    file.write("HEAD????");
    file.write(std::string(100'000, 'd'));
    EXPECT_EQ(file.size(), 100'008U);
    file.seek(4);
    file.write("1234");
    EXPECT_EQ(file.position(), 8U);
    EXPECT_EQ(file.size(), 100'008U);
    file.seek(file.size());
    file.write("end");
    file.commit();
    EXPECT_EQ(contentOf(folder.path() / "out.bin"), "HEAD1234" + std::string(100'000, 'd') + "end");
}

TEST(SafeFile, NeverPutsInPlaceAFileWhoseWritingFailed) {
    const Folder folder;
    putFile(folder.path() / "out.txt", "old");
    SafeFile file(folder / "out.txt");
    file.write("new");
    EXPECT_THROW(file.seek(1'000), WriteError) << "a position past the end";
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"out.txt"}) << "the temporary is gone";
    EXPECT_THROW(file.write("more"), WriteError);
    EXPECT_THROW(file.commit(), WriteError);
    EXPECT_EQ(contentOf(folder.path() / "out.txt"), "old");
}

TEST(SafeFile, RemovesOnlyItsOwnStaleTemporaries) {
    const Folder folder;
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    struct Case {
        const char* name;
        const char* file;
        bool old;
        bool stays;
    };
    const Case cases[] = {
        {"ours, two days old", ".tarvik-00000000000000aa.part", true, false},
        {"ours, an hour old (a save running now)", ".tarvik-00000000000000bb.part", false, true},
        {"not of our pattern", ".tarvik-notours.part", true, true},
        {"another program's", "notes.txt.part", true, true},
    };
    for (const Case& c : cases) {
        putFile(folder.path() / c.file, "left over");
        fs::last_write_time(folder.path() / c.file, c.old ? twoDaysAgo : anHourAgo);
    }
    EXPECT_EQ(saveGives(folder / "out.vcd", "new"), "");
    const std::set<std::string> names = namesIn(folder.path());
    for (const Case& c : cases) {
        EXPECT_EQ(names.count(c.file) == 1, c.stays) << c.name;
    }
}

// A folder that is not there: nothing can be made in it, and nothing is; the reason is the
// system's own.
TEST(SafeFile, AMissingFolderIsSaidToBeSo) {
    const Folder folder;
#ifdef _WIN32
    const char* reason = "cannot be created in its folder (";  // Windows' words, Wine's others
#else
    const char* reason = "cannot be created in its folder (No such file or directory)";
#endif
    const std::string error = saveGives(folder / "missing/out.vcd", "new");
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

#ifdef _WIN32

TEST(SafeFile, RefusesDevicesAndReadOnlyFilesOnWindows) {
    const Folder folder;
    putFile(folder.path() / "locked.txt", "old");
    fs::permissions(folder.path() / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
    struct Case {
        const char* name;
        std::string target;
        const char* says;
    };
    const Case cases[] = {
        {"NUL in a folder", folder / "NUL", "is a device"},
        {"NUL with an extension", folder / "nul.txt", "is a device"},
        {"COM1", "COM1", "is a device"},
        {"the device namespace", R"(\\.\COM1)", "is a device"},
        {"a read-only file", folder / "locked.txt", "is read-only"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(saveGives(c.target, "new").find(c.says), std::string::npos) << c.name;
    }
    fs::permissions(folder.path() / "locked.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(contentOf(folder.path() / "locked.txt"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"locked.txt"});
}

// The replaced file's attributes stay, as its mode does elsewhere.
TEST(SafeFile, KeepsTheAttributesOfTheFileItReplaces) {
    const Folder folder;
    const fs::path file = folder.path() / "hidden.vcd";
    putFile(file, "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(saveGives(file.string(), "new"), "");
    EXPECT_EQ(contentOf(file), "new");
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"hidden.vcd"});
}

#else

mode_t modeOf(const fs::path& path) {
    struct stat found {};
    EXPECT_EQ(::lstat(path.c_str(), &found), 0) << path;
    return found.st_mode;
}

// A link is followed to the file it names, as editors do; the link itself stays a link.
TEST(SafeFile, WritesTheFileASymbolicLinkNames) {
    struct Case {
        const char* name;
        const char* link;     // the link's text
        const char* written;  // the file written, in the folder
        const char* before;   // its content before, or nullptr
        const char* refusal;  // or what the refusal says
    };
    const Case cases[] = {
        {"a link to a file", "data.txt", "data.txt", "old", nullptr},
        {"a link to a file in a folder below", "sub/data.txt", "sub/data.txt", "old", nullptr},
        {"a link to a link to a file", "hop", "data.txt", "old", nullptr},
        {"a dangling link: the file it names is made", "new.txt", "new.txt", nullptr, nullptr},
        {"a link to a folder", "sub", "sub", nullptr, "which is a folder"},
        {"a link to a FIFO", "pipe", "pipe", nullptr, "which is a FIFO"},
        {"a link to itself", "out.txt", "out.txt", nullptr, "too many symbolic links"},
    };
    for (const Case& c : cases) {
        const Folder folder;
        fs::create_directory(folder.path() / "sub");
        putFile(folder.path() / "data.txt", "old");
        putFile(folder.path() / "sub/data.txt", "old");
        fs::create_symlink("data.txt", folder.path() / "hop");
        ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
        ::chmod((folder / "data.txt").c_str(), 0640);
        fs::create_symlink(c.link, folder.path() / "out.txt");
        const std::string error = saveGives(folder / "out.txt", "new");
        EXPECT_TRUE(fs::is_symlink(folder.path() / "out.txt")) << c.name;
        if (c.refusal != nullptr) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
            EXPECT_EQ(contentOf(folder.path() / "data.txt"), "old") << c.name;
            continue;
        }
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(contentOf(folder.path() / c.written), "new") << c.name;
        if (c.before != nullptr && std::string(c.written) == "data.txt") {
            EXPECT_EQ(modeOf(folder.path() / "data.txt") & 0777, 0640U) << c.name;
        }
        EXPECT_EQ(fs::read_symlink(folder.path() / "out.txt"), c.link) << c.name;
    }
}

TEST(SafeFile, KeepsTheModeOfTheFileItReplaces) {
    struct Case {
        const char* name;
        mode_t umaskBits;
        int before;  // the old file's mode, or -1 for none
        mode_t after;
    };
    const Case cases[] = {
        {"a new file under umask 022", 022, -1, 0644},
        {"a new file under umask 077", 077, -1, 0600},
        {"a 0600 file", 022, 0600, 0600},
        {"a 0640 file", 077, 0640, 0640},
        {"a 0755 file", 022, 0755, 0755},
    };
    for (const Case& c : cases) {
        const Folder folder;
        const mode_t saved = ::umask(c.umaskBits);
        if (c.before >= 0) {
            putFile(folder.path() / "out.sr", "old");
            ::chmod((folder / "out.sr").c_str(), static_cast<mode_t>(c.before));
        }
        const std::string error = saveGives(folder / "out.sr", "new");
        ::umask(saved);
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(modeOf(folder.path() / "out.sr") & 07777, c.after) << c.name;
    }
}

using tarvik_test::becomeNobody;
using tarvik_test::check;
using tarvik_test::inChild;
using tarvik_test::kNobody;
using tarvik_test::ownMounts;

// Every kind of target, as each writer of the programs meets it through this one.
TEST(SafeFile, EveryKindOfTarget) {
    const tarvik_test::TargetKindsReport report = tarvik_test::checkTargetKinds(
        {".bin", [](const std::string& path) { saving::writeWholeFile(path, "new bytes"); },
         [](const std::string& path) { return contentOf(path) == "new bytes"; }});
    EXPECT_TRUE(report.failures.empty()) << report.text();
    if (!report.skipped.empty()) {
        std::cout << report.text();
    }
}

// A disk that fills while a file is written (a loop-mounted image): the write fails with the
// system's reason and the old file stays whole; the table above has the disk full from the
// start.
TEST(SafeFile, ADiskThatFillsWhileWritingLeavesTheOldFile) {
    const Folder folder;
    const std::string image = folder / "disk.img";
    const std::string mounted = folder / "disk";
    fs::create_directory(mounted);
    TARVIK_EXPECT_CHILD(([&image, &mounted] {
        if (std::string own = ownMounts(); !own.empty()) {
            return own;
        }
        const std::string make = "truncate -s 1M '" + image + "' && mke2fs -q -F -m 0 '" + image +
                                 "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mounted +
                                 "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) {
            return std::string("SKIP: no loop-mounted ext2 image (mke2fs and loop devices)");
        }
        const fs::path old = fs::path(mounted) / "old.wav";
        const std::string before(10'000, 'o');
        putFile(old, before);
        const std::string error = saveGives(old.string(), std::string(2'000'000, 'n'));
        const std::string failures =
            check(error.find("the write failed (No space left on device)") != std::string::npos,
                  "refused: " + error) +
            check(contentOf(old) == before, "the old file whole") +
            check(namesIn(mounted) == std::set<std::string>{"lost+found", "old.wav"},
                  "no temporary file left");
        ::umount2(mounted.c_str(), MNT_DETACH);
        return failures;
    }));
}

// A file too large for the process's limit: the same as a failing disk, without root.
TEST(SafeFile, AWriteThatFailsLeavesTheOldFile) {
    const Folder folder;
    putFile(folder.path() / "old.sr", "old");
    TARVIK_EXPECT_CHILD(([&folder] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65'536, 65'536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = saveGives(folder / "old.sr", std::string(1'000'000, 'n'));
        return check(error.find("the write failed (File too large)") != std::string::npos,
                     "refused: " + error);
    }));
    EXPECT_EQ(contentOf(folder.path() / "old.sr"), "old");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"old.sr"});
}

// A writer killed outright cannot clean up: the old file stands, and the temporary file it
// leaves is of our pattern, removed by a later write in that folder once it is a day old.
TEST(SafeFile, AKilledWriterLeavesTheOldFileAndATemporaryOfOurs) {
    const Folder folder;
    putFile(folder.path() / "old.vcd", "old");
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SafeFile file(folder / "old.vcd");
        file.write(std::string(1'000'000, 'n'));
        const char byte = 'r';
        const ssize_t ignored = ::write(ready[1], &byte, 1);
        (void)ignored;
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contentOf(folder.path() / "old.vcd"), "old");
    std::set<std::string> names = namesIn(folder.path());
    ASSERT_EQ(names.size(), 2U);
    names.erase("old.vcd");
    const std::string left = *names.begin();
    EXPECT_TRUE(saving::isTemporaryName(left)) << left;
    fs::last_write_time(folder.path() / left,
                        fs::file_time_type::clock::now() - std::chrono::hours(25));
    EXPECT_EQ(saveGives(folder / "new.vcd", "new"), "");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"new.vcd", "old.vcd"}));
}

// As another user than the folder's and the file's owner: what that user may and may not do.
TEST(SafeFile, WritesOnlyWhereTheUserMay) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of two users";
    }
    const Folder folder;
    const fs::path ours = folder.path() / "nobody's";
    const fs::path readOnly = folder.path() / "read-only";
    fs::create_directory(ours);
    fs::create_directory(readOnly);
    ASSERT_EQ(::chown(ours.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(readOnly.c_str(), kNobody, kNobody), 0);
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(readOnly.c_str(), 0555);
    putFile(ours / "root's.txt", "root's");
    putFile(folder.path() / "old.txt", "old");
    TARVIK_EXPECT_CHILD(([&] {
        if (std::string user = becomeNobody(); !user.empty()) {
            return user;
        }
        struct stat made {};
        const std::string inOwn = saveGives((ours / "new.txt").string(), "new");
        ::lstat((ours / "new.txt").c_str(), &made);
        return check(inOwn.empty() && made.st_uid == kNobody, "a file of its own: " + inOwn) +
               check(saveGives((ours / "root's.txt").string(), "new")
                             .find("may not be written (Permission denied)") != std::string::npos,
                     "root's file in its folder") +
               check(saveGives((folder.path() / "old.txt").string(), "new")
                             .find("may not be written (Permission denied)") != std::string::npos,
                     "root's file in root's folder") +
               check(saveGives((folder.path() / "new.txt").string(), "new")
                             .find("cannot be created in its folder (Permission denied)") !=
                         std::string::npos,
                     "a new file in root's folder") +
               check(saveGives((readOnly / "new.txt").string(), "new")
                             .find("cannot be created in its folder (Permission denied)") !=
                         std::string::npos,
                     "a read-only folder");
    }));
    EXPECT_EQ(contentOf(ours / "root's.txt"), "root's");
    EXPECT_EQ(contentOf(folder.path() / "old.txt"), "old");
    EXPECT_EQ(namesIn(ours), (std::set<std::string>{"new.txt", "root's.txt"}));
    EXPECT_TRUE(namesIn(readOnly).empty());
}

// Root writing over another user's file keeps its owner, group and mode; and a read-only
// mount refuses root too.
TEST(SafeFile, RootKeepsTheOwnerAndMeetsReadOnlyMounts) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of another user";
    }
    const Folder folder;
    putFile(folder.path() / "theirs.txt", "old");
    ASSERT_EQ(::chown((folder / "theirs.txt").c_str(), kNobody, kNobody), 0);
    ::chmod((folder / "theirs.txt").c_str(), 0604);
    ASSERT_EQ(saveGives(folder / "theirs.txt", "new"), "");
    struct stat after {};
    ::lstat((folder / "theirs.txt").c_str(), &after);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0604U);
    EXPECT_EQ(contentOf(folder.path() / "theirs.txt"), "new");

    const std::string path = folder.path().string();
    TARVIK_EXPECT_CHILD(([&path] {
        if (std::string own = ownMounts(); !own.empty()) {
            return own;
        }
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                0) {
            return std::string("SKIP: no read-only bind mount (") + std::strerror(errno) + ")";
        }
        const std::string error = saveGives(path + "/theirs.txt", "newer");
        return check(error.find("Read-only file system") != std::string::npos, "refused: " + error);
    }));
    EXPECT_EQ(contentOf(folder.path() / "theirs.txt"), "new");
}

// In a sticky folder anyone may write to (/tmp), root follows no link another user planted.
TEST(SafeFile, FollowsNoPlantedLinkInASharedFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a link of another user";
    }
    const Folder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    putFile(folder.path() / "precious", "precious");
    fs::create_symlink(folder.path() / "precious", shared / "planted.vcd");
    ASSERT_EQ(::lchown((shared / "planted.vcd").c_str(), kNobody, kNobody), 0);
    fs::create_symlink(folder.path() / "precious", shared / "own.vcd");
    EXPECT_NE(saveGives((shared / "planted.vcd").string(), "evil").find("is not followed"),
              std::string::npos);
    EXPECT_EQ(contentOf(folder.path() / "precious"), "precious");
    EXPECT_EQ(saveGives((shared / "own.vcd").string(), "mine"), "") << "root's own link";
    EXPECT_EQ(contentOf(folder.path() / "precious"), "mine");
    EXPECT_EQ(namesIn(shared), (std::set<std::string>{"own.vcd", "planted.vcd"}));
}

#endif

}  // namespace
