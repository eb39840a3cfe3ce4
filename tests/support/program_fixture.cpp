#include "support/program_fixture.h"

namespace vantrel::testing {

ProgramFixture::ProgramFixture(TestMachine::Content content)
    : machine_(content)
    , search_(machine_.machine())
    , registry_(machine_.root())
    , shortNames_(search_, boxes_)
    , services_ {machine_.files(), search_, registry_, boxes_, fileDialog_, shortNames_, kProgramDirectory}
{
    std::filesystem::create_directories(programFolder());
}

} // namespace vantrel::testing
