#pragma once

#include "kit/scripted_file_dialog.h"
#include "kit/scripted_message_boxes.h"
#include "services/hosted_program.h"
#include "support/faulty_file_system.h"
#include "support/test_machine.h"

namespace vantrel::testing {

// A hosted machine with the program installed in C:\progs\vantrel1_0 and
// every service the program's procedures use: the machine's files (through
// a layer that a test can make fail), search and registry, scripted message
// boxes and file dialog.
class ProgramFixture {
public:
    explicit ProgramFixture(TestMachine::Content content = TestMachine::Content::Bare);

    TestMachine& machine() { return machine_; }
    std::filesystem::path programFolder() const { return program_.programFolder(); }
    ScriptedMessageBoxes& boxes() { return boxes_; }
    ScriptedFileDialog& fileDialog() { return fileDialog_; }
    FaultyFileSystem& faults() { return faults_; }
    services::ProgramServices& services() { return program_.services(); }

private:
    TestMachine machine_;
    services::HostedProgram program_;
    FaultyFileSystem faults_;
    ScriptedMessageBoxes boxes_;
    ScriptedFileDialog fileDialog_;
};

} // namespace vantrel::testing
