// SPDX-License-Identifier: Apache-2.0
// Whether two names lead to one file: what the programs ask before they write over an input.

#include "support/samefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::support {
namespace {

// Gives each test a fresh directory and removes it with all it holds afterwards, so links and
// files of one test never meet another's.
class SameFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty TMPDIR counts as unset.
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/samefile-XXXXXX";
        // mkdtemp writes the real name over the X's in place, so dir_ is set only afterwards. If
        // it fails, the assertion leaves SetUp and the test body does not run.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const std::string &name)
    {
        const std::string path = dir_ + "/" + name;
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // its path is returned.
        std::ofstream(path) << name;
        return path;
    }

    std::string dir_;
};

// Standard input is `path` until the end of the scope.
class StandardInputFrom
{
public:
    explicit StandardInputFrom(const std::string &path) : saved_(::dup(STDIN_FILENO))
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        // dup2 makes descriptor 0 refer to the opened file as well, so closing fd next does not
        // close standard input.
        if (saved_ < 0 || fd < 0 || ::dup2(fd, STDIN_FILENO) < 0)
            throw std::runtime_error("cannot put " + path + " on standard input");
        ::close(fd);
    }
    ~StandardInputFrom()
    {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // A copy would put back and close the same saved descriptor a second time.
    StandardInputFrom(const StandardInputFrom &) = delete;
    StandardInputFrom &operator=(const StandardInputFrom &) = delete;

private:
    int saved_;
};

TEST_F(SameFile, EverySpellingAndLinkOfAFileIsThatFile)
{
    const std::string data = file("data.txt");
    const std::string other = file("other.txt");
    ASSERT_EQ(::symlink(data.c_str(), (dir_ + "/soft").c_str()), 0);
    // A hard link is a second directory entry for the same file, with no path leading from one to
    // the other, so comparing resolved paths would miss it.
    ASSERT_EQ(::link(data.c_str(), (dir_ + "/hard").c_str()), 0);
    // The directory is there only so that sub/.. can be resolved.
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
    const struct {
        std::string written;
        std::string other;
        // A missing file is the same as nothing, not even as itself under the same name.
        bool same;
    } cases[] = {
        {data, data, true},
        {dir_ + "/sub/../data.txt", data, true},
        {dir_ + "//./data.txt", data, true},
        {dir_ + "/soft", data, true},
        {data, dir_ + "/soft", true},
        {dir_ + "/hard", data, true},
        {other, data, false},
        {dir_ + "/missing", data, false},
        {data, dir_ + "/missing", false},
        {dir_ + "/missing", dir_ + "/missing", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(support::sameFile(c.written, c.other, Dash::StandardInput), c.same)
            << c.written << " and " << c.other;
}

TEST_F(SameFile, DashIsStandardInputOnlyWhereItIsRead)
{
    const std::string data = file("data.txt");
    const std::string dash = file("-");
    const StandardInputFrom input(data);
    // Where a file called "-" is there too, to be mistaken for standard input.
    const std::filesystem::path here = std::filesystem::current_path();
    // From here the relative name "-" leads to the file in dir_, while standard input is data.txt.
    std::filesystem::current_path(dir_);
    EXPECT_TRUE(support::sameFile(data, "-", support::Dash::StandardInput));
    EXPECT_TRUE(support::sameFile("/dev/stdin", "-", support::Dash::StandardInput));
    EXPECT_FALSE(support::sameFile(dash, "-", support::Dash::StandardInput));
    // Only the second name is read as standard input. The first is the one to be written, so there
    // "-" is a file name even under Dash::StandardInput.
    EXPECT_FALSE(support::sameFile("-", data, support::Dash::StandardInput));
    EXPECT_TRUE(support::sameFile("-", dash, support::Dash::StandardInput));
    EXPECT_TRUE(support::sameFile(dash, "-", support::Dash::Name));
    EXPECT_FALSE(support::sameFile(data, "-", support::Dash::Name));
    // The working directory belongs to the whole process, so it is put back before TearDown
    // removes dir_. The checks above are EXPECTs, which do not return early and skip this.
    std::filesystem::current_path(here);
}

TEST_F(SameFile, OnlyAPlainFileIsRegular)
{
    const std::string data = file("data.txt");
    ASSERT_EQ(::symlink(data.c_str(), (dir_ + "/soft").c_str()), 0);
    // Links are followed, so a link to a plain file is regular. A directory and a device exist but
    // are not.
    const struct {
        std::string path;
        bool exists;
        bool regular;
    } cases[] = {
        {data, true, true},         {dir_ + "/soft", true, true},      {dir_, true, false},
        {"/dev/null", true, false}, {dir_ + "/missing", false, false},
    };
    for (const auto &c : cases) {
        const std::optional<support::FileIdentity> identity =
            support::fileIdentity(c.path, Dash::Name);
        ASSERT_EQ(identity.has_value(), c.exists) << c.path;
        if (identity) {
            EXPECT_EQ(identity->regular, c.regular) << c.path;
        }
    }
    EXPECT_EQ(support::fileIdentity(STDERR_FILENO),
              support::fileIdentity("/dev/stderr", Dash::Name));
    // -1 is never an open descriptor, and the answer is an empty identity.
    EXPECT_FALSE(support::fileIdentity(-1));
}

} // namespace
} // namespace velmora::support
