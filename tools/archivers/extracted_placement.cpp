#include "archivers/extracted_placement.h"

#include "archivers/exit_codes.h"
#include "archivers/sorted_entries.h"
#include "platform/dos_error.h"
#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

ExtractedPlacement::ExtractedPlacement(const platform::Machine& machine, std::string exdirDos, Rules rules,
                                       std::ostream& out, std::ostream& err)
    : machine_(machine)
    , exdirDos_(std::move(exdirDos))
    , rules_(std::move(rules))
    , out_(out)
    , err_(err)
{
}

int ExtractedPlacement::place(const fs::path& extracted)
{
    code_ = unzip_exit::Ok;
    placed_.clear();
    placeFolder(extracted, {});
    return code_;
}

void ExtractedPlacement::problem(int code, const std::string& message)
{
    err_ << "unzip: " << message << '\n';
    code_ = std::max(code_, code);
}

std::string ExtractedPlacement::targetName(std::string entry) const
{
    // A host path is taken as it is, so only '/' separates in it.
    if (exdirDos_.starts_with('/')) {
        std::replace(entry.begin(), entry.end(), '\\', '/');
        return exdirDos_ + "/" + entry;
    }
    return exdirDos_ + "\\" + entry;
}

void ExtractedPlacement::placeFolder(const fs::path& folder, const std::string& relative)
{
    // The archive may have made the folder read-only; its entries must still move.
    ::chmod(folder.c_str(), S_IRWXU);
    for (const auto& name : sortedEntries(folder)) {
        const fs::path source = folder / name;
        const std::string entry = relative.empty() ? name : relative + "\\" + name;
        if (name.find('\\') != std::string::npos) {
            problem(unzip_exit::Warning, "skipped " + entry + ": no DOS name holds a backslash");
            continue;
        }
        // No component holds a backslash, so this gives back the extracted name.
        std::string extractedName = entry;
        std::replace(extractedName.begin(), extractedName.end(), '\\', '/');
        fs::path target;
        try {
            target = machine_.resolve(targetName(entry));
        } catch (const platform::DosError& e) {
            problem(unzip_exit::Warning, "skipped " + entry + ": " + std::string(e.description()));
            continue;
        }

        struct stat st {};
        ::lstat(source.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            if (!fs::exists(target, ec)) {
                if (!fs::create_directory(target, ec)) {
                    problem(unzip_exit::Error,
                            "cannot make folder " + machine_.toDosPath(target) + ": " + ec.message());
                    continue;
                }
                if (!rules_.quiet)
                    out_ << "   creating: " << machine_.toDosPath(target) << "\\\n";
            } else if (!fs::is_directory(target, ec)) {
                problem(unzip_exit::Warning, "skipped " + machine_.toDosPath(target) + ": a file has that name");
                continue;
            }
            placed_[extractedName + "/"] = target;
            placeFolder(source, entry);
        } else if (S_ISREG(st.st_mode)) {
            if (placeFile(source, target))
                placed_[extractedName] = target;
        } else {
            problem(unzip_exit::Warning, "skipped " + entry + ": neither a file nor a folder");
        }
    }
}

bool ExtractedPlacement::placeFile(const fs::path& source, const fs::path& target)
{
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            problem(unzip_exit::Warning, "skipped " + machine_.toDosPath(target) + ": a folder has that name");
            return false;
        }
        if (!mayReplace(target))
            return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        problem(unzip_exit::Error, "cannot write " + machine_.toDosPath(target) + ": " + std::strerror(errno));
        return false;
    }
    if (!rules_.quiet)
        out_ << "  inflating: " << machine_.toDosPath(target) << '\n';
    return true;
}

bool ExtractedPlacement::mayReplace(const fs::path& target)
{
    if (rules_.overwrite == Overwrite::Ask) {
        switch (rules_.ask ? rules_.ask(machine_.toDosPath(target)) : ReplaceAnswer::No) {
        case ReplaceAnswer::Yes: return true;
        case ReplaceAnswer::No: return false;
        case ReplaceAnswer::All: rules_.overwrite = Overwrite::Always; break;
        case ReplaceAnswer::None: rules_.overwrite = Overwrite::Never; break;
        }
    }
    return rules_.overwrite == Overwrite::Always;
}

} // namespace vantrel::archivers
