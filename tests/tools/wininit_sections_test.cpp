/*
 * Checks readWininitSections, which turns WININIT.INI text into a list of WininitLine records.
 * Each record carries its 1-based line number and a kind of Replace, Delete or Problem; Replace
 * and Delete records also carry the target, Replace records the source, and every record the
 * trimmed text. The list follows file order and skips blank lines, comments and the [rename]
 * header. The helpers replace, remove and problem build the expected records, and PrintTo shows
 * them when a table case fails.
 */
#include "wininit/wininit.h"

#include <gtest/gtest.h>
#include <ostream>

namespace vantrel::tools {
// Lets GoogleTest show a line in a failure message.
void PrintTo(const WininitLine& line, std::ostream* out)
{
    // Indexed by the kind cast to int, so this list must follow the order of WininitLine::Kind.
    static const char* const kinds[] = {"Replace", "Delete", "Problem"};
    *out << "{" << line.number << ", " << kinds[static_cast<int>(line.kind)] << ", \"" << line.target << "\", \""
         << line.source << "\", \"" << line.text << "\"}";
}
} // namespace vantrel::tools

using vantrel::tools::readWininitSections;
using vantrel::tools::WininitLine;
using Kind = WininitLine::Kind;

namespace {

WininitLine replace(int number, std::string target, std::string source, std::string text)
{
    return {number, Kind::Replace, std::move(target), std::move(source), std::move(text)};
}

WininitLine remove(int number, std::string target, std::string text)
{
    // A delete has no source.
    return {number, Kind::Delete, std::move(target), {}, std::move(text)};
}

// A problem has neither target nor source, only its message.
WininitLine problem(int number, std::string text) { return {number, Kind::Problem, {}, {}, std::move(text)}; }

struct SectionCase {
    const char* name;
    const char* ini;
    std::vector<WininitLine> expected;
};

class WininitSections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(WininitSections, GiveWhatEachLineAsksForInFileOrder)
{
    // The whole list must match, so order, line numbers and message wording all count.
    EXPECT_EQ(readWininitSections(GetParam().ini), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WininitSections,
    ::testing::Values(SectionCase {"Empty", "", {}},
                      SectionCase {"OnlyTheSectionAndComments", "; setup\r\n\r\n[rename]\r\n", {}},
                      SectionCase {"EntriesTrimmed",
                                   "[rename]\r\n C:\\WINDOWS\\system.ini = C:\\temp\\vantrel\\system.ini \r\n"
                                   "\tnul\t=C:\\WINDOWS\\TEMP\\X.TMP\r\n",
                                   {replace(2, "C:\\WINDOWS\\system.ini", "C:\\temp\\vantrel\\system.ini",
                                            "C:\\WINDOWS\\system.ini = C:\\temp\\vantrel\\system.ini"),
                                    remove(3, "C:\\WINDOWS\\TEMP\\X.TMP", "nul\t=C:\\WINDOWS\\TEMP\\X.TMP")}},
                      SectionCase {"TheFirstEqualsSignSplits",
                                   "[rename]\nC:\\a=C:\\b=c\n",
                                   {replace(2, "C:\\a", "C:\\b=c", "C:\\a=C:\\b=c")}},
                      // Lines count the same with CR, LF or CR LF ends.
                      SectionCase {"MixedLineEnds",
                                   "[Rename]\rC:\\a=C:\\b\n\r\nNUL=C:\\c\r\n",
                                   {replace(2, "C:\\a", "C:\\b", "C:\\a=C:\\b"), remove(4, "C:\\c", "NUL=C:\\c")}},
                      SectionCase {"HalfEntries",
                                   "[rename]\r\nC:\\a=\r\n=C:\\b\r\nno entry\r\n",
                                   {problem(2, "not understood, left alone: C:\\a="),
                                    problem(3, "not understood, left alone: =C:\\b"),
                                    problem(4, "not understood, left alone: no entry")}},
                      SectionCase {"OtherSections",
                                   "C:\\a=C:\\b\r\n[CombineVxDs]\r\nC:\\c=C:\\d\r\n[ rename ]\r\nC:\\e=C:\\f\r\n",
                                   {problem(1, "not in a [rename] section, left alone: C:\\a=C:\\b"),
                                    problem(2, "section [CombineVxDs] is not carried out"),
                                    problem(3, "not in a [rename] section, left alone: C:\\c=C:\\d"),
                                    replace(5, "C:\\e", "C:\\f", "C:\\e=C:\\f")}}),
    [](const auto& c) { return std::string(c.param.name); });

} // namespace
