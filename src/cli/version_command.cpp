/*
 * Prints the version of this program from the stamp beside its file, then opens the machine it
 * would work on without creating one and reads the stamp installed in that machine's program
 * directory through the machine's own files. A failure to open the machine or to read the
 * installed stamp becomes a line of output rather than an error, and both ends return kExitDone.
 */
#include "cli/version_command.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/machine_root.h"
#include "services/hosted_program.h"
#include "services/program_places.h"
#include "services/program_version.h"

#include <ostream>
#include <string>

namespace vantrel::cli {

namespace {

constexpr int kExitDone = 0;
// A stamp is a few lines; anything longer is not one.
constexpr std::size_t kStampLimit = 4096;

} // namespace

int printVersions(const std::filesystem::path& programFile, std::ostream& out)
{
    const auto stamp = programFile.parent_path() / services::kVersionFileName;
    const auto own = services::readProgramVersion(stamp);
    // When no version comes back from the stamp, the line names the stamp path that was looked
    // for.
    out << "vantrel " << (own ? own->text : "without a version stamp (no " + stamp.string() + ")") << '\n';

    std::filesystem::path root;
    try {
        // With MachineCreation::Never a missing machine is reported by the exception's message and
        // nothing is created.
        root = platform::openMachine(programFile, platform::MachineCreation::Never).root;
    } catch (const std::exception& e) {
        out << e.what() << '\n';
        return kExitDone;
    }
    const std::string installed
        = std::string(services::kProgramDirectory) + "\\" + std::string(services::kVersionFileName);
    try {
        services::HostedProgram program(root);
        const platform::UniqueFd fd = program.machineFiles().openForReading(installed);
        // Read with the machine's DOS path and capped at kStampLimit; a file that does not parse
        // is reported as no version stamp, while a DosError from opening or reading is reported as
        // none.
        const auto version = services::parseProgramVersion(platform::readWhole(fd.get(), kStampLimit, installed));
        out << "installed in the machine " << root.string() << ": "
            << (version ? "vantrel " + version->text : installed + " is no version stamp") << '\n';
    } catch (const platform::DosError& e) {
        out << "installed in the machine " << root.string() << ": none (" << e.what() << ")\n";
    }
    return kExitDone;
}

} // namespace vantrel::cli
