#pragma once

#include "platform/hosted_directory_search.h"
#include "platform/registry.h"
#include "services/program_services.h"
#include "services/short_names.h"
#include "support/faulty_file_system.h"
#include "support/scripted_file_dialog.h"
#include "support/scripted_message_boxes.h"
#include "support/test_machine.h"

namespace vantrel::testing {

// A hosted machine with the program installed in C:\progs\vantrel1_0 and
// every service the program's procedures use: the machine's files (through
// a layer that a test can make fail), search and registry, scripted message
// boxes and file dialog.
class ProgramFixture {
public:
    explicit ProgramFixture(TestMachine::Content content = TestMachine::Content::Bare);

    static constexpr const char* kProgramDirectory = "C:\\progs\\vantrel1_0";

    TestMachine& machine() { return machine_; }
    std::filesystem::path programFolder() const { return machine_.driveC() / "progs" / "vantrel1_0"; }
    ScriptedMessageBoxes& boxes() { return boxes_; }
    ScriptedFileDialog& fileDialog() { return fileDialog_; }
    FaultyFileSystem& faults() { return faults_; }
    services::ProgramServices& services() { return services_; }

private:
    TestMachine machine_;
    FaultyFileSystem faults_;
    platform::HostedDirectorySearch search_;
    platform::Registry registry_;
    ScriptedMessageBoxes boxes_;
    ScriptedFileDialog fileDialog_;
    services::ShortPathNames shortNames_;
    services::ProgramServices services_;
};

} // namespace vantrel::testing
