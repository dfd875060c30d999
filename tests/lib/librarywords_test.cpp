// SPDX-License-Identifier: Apache-2.0
// The libraries' messages reach every front end, each with options of its own: a message says
// what is wrong in the library's words and names no front end's option ("--proforma",
// "see --help"); a front end adds its own pointer where it prints one.
#include "analysis/proforma.h"
#include "fit/fittable.h"
#include "rows/batchcompute.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using velmora::FixedModifications;
using velmora::ProFormaError;
using velmora::ProFormaPeptide;
using velmora::ProFormaReader;

// Each case provokes one error in the library and hands back its message, which must not be empty
// and must contain neither "--" nor "help". The helpers wrap the ProForma reader, the fixed
// modifications, the measurement table and the batch computation, so a case is just a name and a
// call. The message is a plain function pointer, which a lambda without captures converts to, and
// it is called inside the test, so a failed check in a helper counts against that case. The last
// test covers the opposite side, option names that the caller supplied itself.
struct BadInput {
    const char *name;
    std::string (*message)();
};

std::string proforma(const char *text)
{
    ProFormaReader reader;
    ProFormaPeptide peptide;
    ProFormaError error;
    EXPECT_FALSE(reader.read(text, peptide, error)) << text;
    return error.message;
}

std::string fixedMod(const char *option)
{
    FixedModifications fixed;
    return velmora::addFixedModification(option, fixed);
}

// A fault can surface in two ways: the whole table is refused with an error, or the table is read
// and its one data row is listed as skipped with a reason. If neither happened the result is an
// empty string, which the test refuses.
std::string table(const char *text, bool proformaRows = false)
{
    velmora::fit::TableOptions options;
    options.proforma = proformaRows;
    velmora::fit::MeasurementTable read;
    const std::string error = velmora::fit::readMeasurements(text, options, read);
    if (!error.empty())
        return error;
    EXPECT_EQ(read.skipped.size(), 1u) << text;
    return read.skipped.empty() ? std::string() : read.skipped[0].reason;
}

std::string batch(const char *text, bool proformaTexts)
{
    velmora::rows::BatchRequest request;
    request.set = velmora::findPkScale("EMBOSS");
    request.proforma = proformaTexts;
    // One text, matched by room for one result.
    velmora::rows::TextViews views(1);
    views.set(0, text);
    double out = 0.0;
    return velmora::rows::computeBatch(request, views, &out, false).message;
}

// The flag decides how a bracket is read: the tables try one with ProForma off and one with it on,
// where the name itself is unknown.
const BadInput kCases[] = {
    {"UnknownModification", [] { return proforma("PEP[Nonsense]TIDE"); }},
    {"UnknownFixedModification", [] { return fixedMod("Nonsense@C"); }},
    {"FixedModificationNowhere", [] { return fixedMod("Carbamidomethyl@"); }},
    {"BracketWithoutProForma", [] { return table("sequence\tpI\nPEPT[Phospho]IDEK\t4.2\n"); }},
    {"LowerCaseWithoutProForma", [] { return table("sequence\tpI\npeptidek\t4.2\n"); }},
    {"UnknownModificationInATable",
     [] { return table("sequence\tpI\nPEPT[Nonsense]IDEK\t4.2\n", true); }},
    {"NoSequenceColumn", [] { return table("name\tpI\nA\t5\n"); }},
    {"NoPiColumn", [] { return table("sequence\tvalue\nA\t5\n"); }},
    {"TwoSequenceColumns", [] { return table("seq\tpeptide\tpI\nA\tA\t5\n"); }},
    {"FastaHeaderInAText", [] { return batch("PEPTIDE\n>sp|P69905|HBA_HUMAN\nMVLSPADK", false); }},
    {"UnknownModificationInABatch", [] { return batch("K[Nonsense]", true); }},
};

class LibraryWordsTest : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(LibraryWordsTest, AMessageNamesNoFrontEndsOption)
{
    const std::string message = GetParam().message();
    // An empty message would pass both searches below, so it has to be ruled out first.
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find("--"), std::string::npos) << message;
    EXPECT_EQ(message.find("help"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(BadInputs, LibraryWordsTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A front end that names its column options gets them back in the messages that ask for one.
TEST(LibraryWordsTest, AFrontEndsColumnOptionsAreItsOwn)
{
    velmora::fit::TableOptions options;
    options.sequenceColumnOption = "--sequence-column";
    velmora::fit::MeasurementTable read;
    // Both "seq" and "peptide" count as sequence columns, so the message offers their numbers,
    // counted from 1, each behind the caller's option name.
    EXPECT_NE(velmora::fit::readMeasurements("seq\tpeptide\tpI\nA\tA\t5\n", options, read)
                  .find("choose one by its number: --sequence-column 1 or --sequence-column 2"),
              std::string::npos);
    // The option name set above still applies; column 7 is asked of a header with two columns.
    options.sequenceColumn = "7";
    EXPECT_NE(velmora::fit::readMeasurements("sequence\tpI\nA\t5\n", options, read)
                  .find("--sequence-column 7: the header has 2 columns"),
              std::string::npos);
}

} // namespace
