#include "support/program_fixture.h"

namespace vantrel::testing {

ProgramFixture::ProgramFixture(TestMachine::Content content)
    : machine_(content)
    , faults_(machine_.files())
    , search_(machine_.machine())
    , registry_(machine_.root())
    , shortNames_(search_, boxes_)
    , services_ {machine_.machine(), faults_,            search_,           registry_,
                 boxes_,            fileDialog_,        shortNames_,       kProgramDirectory,
                 programFolder()}
{
    std::filesystem::create_directories(programFolder());
}

} // namespace vantrel::testing
