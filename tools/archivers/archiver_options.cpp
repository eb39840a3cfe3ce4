/*
 * Turns the words after the program name into a ZipCommand or an UnzipCommand. The first word that
 * is not an option names the archive. Each option word is a cluster of letters, and each letter
 * sets one field; any unknown letter throws UsageError. Both parsers also throw UsageError when no
 * archive is named.
 */
#include "archivers/archiver_options.h"

namespace vantrel::archivers {

namespace {

// A lone "-" is one character long, so it counts as a name, not as an empty cluster.
bool isOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

[[noreturn]] void unknownOption(char letter)
{
    throw UsageError(std::string("option -") + letter + " is not supported");
}

} // namespace

ZipCommand parseZipCommand(const std::vector<std::string>& args)
{
    ZipCommand command;
    bool haveArchive = false;
    for (const auto& arg : args) {
        // Options may come anywhere: for "-q out.zip a -r b" the archive is out.zip, the files are
        // a and b, and quiet and recurse are set.
        if (!isOption(arg)) {
            if (haveArchive)
                command.files.push_back(arg);
            else
                command.archive = arg;
            haveArchive = true;
            continue;
        }
        for (const char letter : std::string_view(arg).substr(1)) {
            switch (letter) {
            case 'q': command.quiet = true; break;
            case 'u': command.update = true; break;
            case 'r': command.recurse = true; break;
            case 'g': command.grow = true; break;
            case 'o': command.archiveTime = true; break;
            case 'S': command.systemFiles = true; break;
            case 'j': command.junkPaths = true; break;
            default: unknownOption(letter);
            }
        }
    }
    if (!haveArchive)
        throw UsageError("no zip file named");
    return command;
}

UnzipCommand parseUnzipCommand(const std::vector<std::string>& args)
{
    UnzipCommand command;
    bool haveArchive = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!isOption(arg)) {
            if (haveArchive)
                throw UsageError("naming members to extract is not supported: " + arg);
            command.archive = arg;
            haveArchive = true;
            continue;
        }
        for (std::size_t at = 1; at < arg.size(); ++at) {
            switch (arg[at]) {
            case 'q': command.quiet = true; break;
            case 'j': command.junkPaths = true; break;
            // -o and -n write the same field, so in "-on" the later letter wins and gives Never.
            case 'o': command.overwrite = Overwrite::Always; break;
            case 'n': command.overwrite = Overwrite::Never; break;
            case 'd':
                // The folder follows in the same argument ("-dC:\") or the next.
                if (at + 1 < arg.size()) {
                    command.exdir = arg.substr(at + 1);
                } else if (i + 1 < args.size()) {
                    command.exdir = args[++i];
                } else {
                    throw UsageError("-d needs a folder");
                }
                // Ending the cluster keeps the folder text from being read as option letters:
                // "-dout" gives exdir "out", and "-qd out" advances i so that "out" is not taken
                // as the archive.
                at = arg.size();
                break;
            default: unknownOption(arg[at]);
            }
        }
    }
    if (!haveArchive)
        throw UsageError("no zip file named");
    return command;
}

} // namespace vantrel::archivers
