// SPDX-License-Identifier: Apache-2.0
// Writing an output file: what is replaced, what is written where it is, and what a failure
// leaves behind.

#include "support/atomicfile.h"
#include "tests/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using velmora::support::writeFileAtomically;

namespace {

// Differs from the "old" that the cases put in place beforehand, so reading it back proves the
// write took effect.
const std::string kContent = "<svg>new</svg>\n";

// Follows links, so a link's name gives its target's content. A file that cannot be opened reads
// as an empty string, which matches neither kContent nor "old".
std::string read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mode is set by a separate chmod because the umask would cut it at creation: under 022, 0664
// would come out as 0644. The temporary stream closes at the end of its statement, so the bytes
// are in the file by then.
void put(const std::string &path, const std::string &bytes, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Every name in a folder and its subfolders, so that a temporary file left over shows.
std::vector<std::string> names(const std::string &folder)
{
    std::vector<std::string> found;
    // Holds prefixes relative to the folder, the empty one being the folder itself. A subfolder
    // "a" is queued as "a/", so its entry is reported as "a/relative".
    std::vector<std::string> todo{""};
    while (!todo.empty()) {
        const std::string sub = todo.back();
        todo.pop_back();
        DIR *dir = ::opendir((folder + "/" + sub).c_str());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            found.push_back(sub + name);
            // A link to a folder has the type DT_LNK, so it is listed but not entered. This keeps
            // loops of links from trapping the walk.
            if (entry->d_type == DT_DIR)
                todo.push_back(sub + name + "/");
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order, and callers compare whole lists with ==.
    std::sort(found.begin(), found.end());
    return found;
}

mode_t modeOf(const std::string &path)
{
    // Zeroed so that a name lstat cannot find yields mode 0, which is no file type at all. lstat
    // describes a link itself, not its target.
    struct stat status {
    };
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

std::string linkTarget(const std::string &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating null, so the string is built from the returned length.
    return n < 0 ? "(no link)" : std::string(buffer, static_cast<std::size_t>(n));
}

mode_t currentUmask()
{
    // The mask can be read with umask only by setting it, so it is 0 for the whole process until
    // the next call puts it back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A name that ends at a regular file: which file gets the content, what it is afterwards.
struct Replaced {
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // characters GoogleTest accepts there.
    const char *name;
    // A function rather than a path, because the folder exists only once the test body runs.
    std::function<std::string(const Scratch &)> prepare; // returns the name to write to
    std::string file;                                    // what holds the content afterwards
    mode_t mode;                                         // its permission bits, 0 for the umask's
    // Must be in the sorted order names() returns, folders included: "b" comes before
    // "b/absolute".
    std::vector<std::string> after;                      // every name in the folder afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Replaced. Failures then show the case's name.
void PrintTo(const Replaced &c, std::ostream *os)
{
    *os << c.name;
}

class RegularTargets : public ::testing::TestWithParam<Replaced>
{
};

TEST_P(RegularTargets, ContentLandsInTheFileAndNothingElseChanges)
{
    const Replaced &c = GetParam();
    Scratch folder;
    const std::string name = c.prepare(folder);
    // Taken after prepare and before the write, as "name -> target" text. Comparing it with the
    // same list afterwards shows a link that was replaced by a file or pointed elsewhere.
    std::vector<std::string> linksBefore;
    for (const std::string &n : names(folder.dir()))
        if (S_ISLNK(modeOf(folder / n)))
            linksBefore.push_back(n + " -> " + linkTarget(folder / n));

    // An empty string means success; otherwise the returned text is the reason for the failure.
    ASSERT_EQ(writeFileAtomically(name, kContent), "");

    EXPECT_EQ(read(folder / c.file), kContent);
    // modeOf does not follow links, so c.file must itself be the regular file, not a link that
    // leads to one.
    EXPECT_TRUE(S_ISREG(modeOf(folder / c.file)));
    // The mask 07777 drops the file type bits. & binds tighter than ?:, so the umask applies just
    // to the 0 cases: with umask 022, a new file is expected to have 0644.
    EXPECT_EQ(modeOf(folder / c.file) & 07777, c.mode ? c.mode : 0666 & ~currentUmask());
    EXPECT_EQ(names(folder.dir()), c.after); // no temporary file left
    std::vector<std::string> linksAfter;
    for (const std::string &n : names(folder.dir()))
        if (S_ISLNK(modeOf(folder / n)))
            linksAfter.push_back(n + " -> " + linkTarget(folder / n));
    EXPECT_EQ(linksAfter, linksBefore);
}

// 251 + 4 = 255 bytes, the usual limit for one name. A temporary name made by adding to this one
// would be too long to create.
const std::string kLongest = std::string(251, 'p') + ".svg";
// 2-byte characters, so that a name cut in the middle of one would not be valid UTF-8.
std::string longUtf8()
{
    // The loop goes from 252 to 254 bytes and stops; the "x" makes 255. Characters start at even
    // offsets, so a cut at an odd offset below 254 splits one.
    std::string name;
    while (name.size() < 253)
        name += "\xc3\xa9";
    return name + "x";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RegularTargets,
    ::testing::Values(Replaced{"NewName",
                               [](const Scratch &f) { return f / "plot.svg"; },
                               "plot.svg",
                               0,
                               {"plot.svg"}},
                      Replaced{"PrivateFileStaysPrivate",
                               [](const Scratch &f) {
                                   // Tighter than what a usual umask gives a new file, so the mode
                                   // has to come from the old file.
                                   put(f / "plot.svg", "old", 0600);
                                   return f / "plot.svg";
                               },
                               "plot.svg",
                               0600,
                               {"plot.svg"}},
                      Replaced{"GroupWritableStaysSo",
                               [](const Scratch &f) {
                                   // Wider than umask 022 allows, so creating the new file with
                                   // this mode would not be enough: the group's write bit would be
                                   // lost.
                                   put(f / "plot.svg", "old", 0664);
                                   return f / "plot.svg";
                               },
                               "plot.svg",
                               0664,
                               {"plot.svg"}},
                      Replaced{"LinkKeepsPointingAtItsFile",
                               [](const Scratch &f) {
                                   put(f / "plot.svg", "old", 0640);
                                   // The target is relative to the link's folder, not to the
                                   // working directory of the test.
                                   EXPECT_EQ(::symlink("plot.svg", (f / "link.svg").c_str()), 0);
                                   return f / "link.svg";
                               },
                               "plot.svg",
                               0640,
                               {"link.svg", "plot.svg"}},
                      Replaced{"ChainOfLinksAcrossFolders",
                               [](const Scratch &f) {
                                   ::mkdir((f / "a").c_str(), 0755);
                                   ::mkdir((f / "b").c_str(), 0755);
                                   put(f / "b/plot.svg", "old", 0644);
                                   EXPECT_EQ(::symlink((f / "b/plot.svg").c_str(),
                                                       (f / "b/absolute").c_str()),
                                             0);
                                   // The path goes from a/relative through ../b/absolute to
                                   // b/plot.svg, so it mixes a relative and an absolute target.
                                   // The relative one resolves correctly only from inside "a".
                                   EXPECT_EQ(::symlink("../b/absolute", (f / "a/relative").c_str()),
                                             0);
                                   return f / "a/relative";
                               },
                               "b/plot.svg",
                               0644,
                               {"a", "a/relative", "b", "b/absolute", "b/plot.svg"}},
                      Replaced{"DanglingLinkGetsItsFile",
                               [](const Scratch &f) {
                                   // later.svg does not exist yet. The write has to create it
                                   // under that name and keep link.svg as a link.
                                   EXPECT_EQ(::symlink("later.svg", (f / "link.svg").c_str()), 0);
                                   return f / "link.svg";
                               },
                               "later.svg",
                               0,
                               {"later.svg", "link.svg"}},
                      Replaced{"LongestNameTheSystemAllows",
                               [](const Scratch &f) { return f / kLongest; },
                               kLongest,
                               0,
                               {kLongest}},
                      Replaced{"LongestNameReplaced",
                               [](const Scratch &f) {
                                   put(f / kLongest, "old", 0600);
                                   return f / kLongest;
                               },
                               kLongest,
                               0600,
                               {kLongest}},
                      Replaced{"LongestNameOfTwoByteCharacters",
                               [](const Scratch &f) { return f / longUtf8(); },
                               longUtf8(),
                               0,
                               {longUtf8()}}),
    [](const ::testing::TestParamInfo<Replaced> &info) { return std::string(info.param.name); });

// Everything written into a descriptor until its writers are gone.
std::string drain(int fd)
{
    // Takes over the descriptor and closes it. On a blocking descriptor, read returns 0 only when
    // no write end is open, so callers must close their own first.
    std::string received;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return received;
}

TEST(WriteInPlace, NamedPipeIsWrittenNotReplaced)
{
    Scratch folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader is there first, as with a consumer waiting on the pipe; the content fits the
    // pipe's buffer, so nothing waits for it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Opened non-blocking, since a plain open for reading would wait for a writer that this same
    // thread has yet to start.
    ASSERT_GE(reader, 0);
    EXPECT_EQ(writeFileAtomically(fifo, kContent), "");
    EXPECT_EQ(drain(reader), kContent);
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_EQ(names(folder.dir()), std::vector<std::string>{"fifo"});
}

// What the shell hands over for >(cat): /dev/fd/N of a pipe.
TEST(WriteInPlace, ProcessSubstitution)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The descriptor is named by path, such as /dev/fd/5. The test still owns ends[1] and closes
    // it before drain, which would otherwise wait forever after the content.
    const std::string failure = writeFileAtomically("/dev/fd/" + std::to_string(ends[1]), kContent);
    ::close(ends[1]);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(drain(ends[0]), kContent);
}

// Through a link, so that a fault would replace the link in our folder, never /dev/null.
TEST(WriteInPlace, DeviceBehindALinkStaysADevice)
{
    Scratch folder;
    const std::string link = folder / "null";
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    EXPECT_EQ(writeFileAtomically(link, kContent), "");
    // The link's text must be unchanged, which shows the write went through it to the device.
    EXPECT_EQ(linkTarget(link), "/dev/null");
    EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
}

struct Refused {
    const char *name;
    std::function<std::string(const Scratch &)> prepare;
    // Compared as a whole with the returned text, so it must match the system's wording for the
    // error, such as that of ENOENT.
    std::string reason;
};

void PrintTo(const Refused &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedTargets : public ::testing::TestWithParam<Refused>
{
};

TEST_P(RefusedTargets, SaysWhyAndChangesNothing)
{
    const Refused &c = GetParam();
    Scratch folder;
    // Put there before prepare, because the FileAsFolder case uses old.svg as if it were a folder.
    put(folder / "old.svg", "old", 0644);
    const std::string name = c.prepare(folder);
    // Taken after prepare so that the case's own folders and links count as already present.
    const std::vector<std::string> before = names(folder.dir());
    EXPECT_EQ(writeFileAtomically(name, kContent), c.reason);
    EXPECT_EQ(names(folder.dir()), before);
    // The list of names would not show a file rewritten in place, so the content is checked too.
    EXPECT_EQ(read(folder / "old.svg"), "old");
}

// NameTooLong uses 256 bytes, one more than the longest name that RegularTargets expects to work.
INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedTargets,
    ::testing::Values(Refused{"Scratch",
                              [](const Scratch &f) {
                                  ::mkdir((f / "dir").c_str(), 0755);
                                  return f / "dir";
                              },
                              "Is a directory"},
                      Refused{"LinkToAFolder",
                              [](const Scratch &f) {
                                  ::mkdir((f / "dir").c_str(), 0755);
                                  EXPECT_EQ(::symlink("dir", (f / "link").c_str()), 0);
                                  return f / "link";
                              },
                              "Is a directory"},
                      Refused{"MissingFolder", [](const Scratch &f) { return f / "none/plot.svg"; },
                              "No such file or directory"},
                      Refused{"FileAsFolder",
                              [](const Scratch &f) { return f / "old.svg/plot.svg"; },
                              "Not a directory"},
                      Refused{"LoopOfLinks",
                              [](const Scratch &f) {
                                  // The two links point at each other, so resolving either never
                                  // reaches a file and the system gives up with ELOOP.
                                  EXPECT_EQ(::symlink("b", (f / "a").c_str()), 0);
                                  EXPECT_EQ(::symlink("a", (f / "b").c_str()), 0);
                                  return f / "a";
                              },
                              "Too many levels of symbolic links"},
                      Refused{"NameTooLong",
                              [](const Scratch &f) { return f / std::string(256, 'n'); },
                              "File name too long"}),
    [](const ::testing::TestParamInfo<Refused> &info) { return std::string(info.param.name); });

// A write that fails halfway (here the file-size limit) leaves the old file as it was.
TEST(Replace, FailedWriteLeavesTheOldFile)
{
    Scratch folder;
    const std::string file = folder / "plot.svg";
    put(file, "old", 0600);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG instead, so
    // this must come before the limit is lowered.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit changes, so raising it back needs no privilege. Of the 100000 bytes, at
    // most 4096 fit, so the failure comes partway through the content.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string failure = writeFileAtomically(file, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so the low limit is never in force with the default action. Both
    // are back before the checks, whose output could itself go to a file.
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(failure, "File too large");
    EXPECT_EQ(read(file), "old");
    EXPECT_EQ(modeOf(file) & 07777, 0600u);
    // The partly written temporary file must be gone as well.
    EXPECT_EQ(names(folder.dir()), std::vector<std::string>{"plot.svg"});
}

} // namespace
