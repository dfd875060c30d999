// SPDX-License-Identifier: Apache-2.0
#include "tests/pkfiletext.h"
#include "text/pkfileread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace velmora::text {
namespace {

using testfiles::kCompletePkFile;

class PkFileOnDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-pkfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        for (const std::string &path : created_)
            std::remove(path.c_str());
        rmdir(dir_.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        created_.push_back(path);
        return path;
    }

    std::string dir_;
    std::vector<std::string> created_;
};

TEST_F(PkFileOnDisk, ReadsAFileAndNamesItsPathInMessages)
{
    const PkFile good = text::readPkFile(write("good.pk", kCompletePkFile));
    ASSERT_TRUE(good.scale) << good.error;
    EXPECT_EQ(good.scale->name(), "mine");

    const std::string bad = write("bad.pk", "name x\nasp\n");
    EXPECT_EQ(text::readPkFile(bad).error, bad + ":2: 'asp' has no value; lines are 'key value'");
    EXPECT_EQ(text::readPkFile(dir_ + "/none.pk").error,
              dir_ + "/none.pk: cannot open: No such file or directory");
    EXPECT_EQ(text::readPkFile(dir_).error, dir_ + ": cannot read: Is a directory");
    const std::string large = write("large.pk", std::string((1 << 20) + 1, '#'));
    EXPECT_EQ(text::readPkFile(large).error, large + ": larger than 1 MiB, which no pK file is");
}

} // namespace
} // namespace velmora::text
