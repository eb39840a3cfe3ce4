/*
 * Builds a bare or filled test machine, hosts the program in C:\progs\vantrel1_0, and connects
 * fault-injecting files, scripted boxes and dialog.
 */
#include "support/program_fixture.h"

namespace vantrel::testing {

ProgramFixture::ProgramFixture(TestMachine::Content content)
    : machine_(content)
    , program_(machine_.root(), machine_.driveC() / "progs" / "vantrel1_0")
    , faults_(program_.machineFiles())
{
    machine_.runBy(program_);
    program_.useFiles(faults_);
    program_.connect(boxes_, fileDialog_);
    std::filesystem::create_directories(programFolder());
}

} // namespace vantrel::testing
