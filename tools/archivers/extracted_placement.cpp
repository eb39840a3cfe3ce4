#include "archivers/extracted_placement.h"

#include "archivers/exit_codes.h"
#include "archivers/sorted_entries.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

namespace {

// What a DOS path resolves: none of the characters no DOS name can hold.
bool holdsDosName(std::string_view name)
{
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || ch == '<' || ch == '>' || ch == '|' || ch == '"' || ch == ':')
            return false;
    }
    return true;
}

} // namespace

ExtractedPlacement::ExtractedPlacement(const platform::Machine& machine, std::string exdirDos, Rules rules,
                                       std::ostream& out, std::ostream& err)
    : machine_(machine)
    , exdirDos_(std::move(exdirDos))
    , rules_(std::move(rules))
    , out_(out)
    , err_(err)
{
}

// The entries of a target folder, read once; a name placed in it is added,
// so a later entry of another case finds it as a DOS lookup would.
struct ExtractedPlacement::Folder {
    fs::path host;
    std::string dos;
    bool caseless = true; // a DOS path; below a host folder names are taken as they are
    bool listed = false;
    std::set<std::string> exact;
    std::map<std::string, std::string> folded; // folded name -> the first such entry in byte order

    void add(const std::string& name)
    {
        exact.insert(name);
        auto [at, inserted] = folded.try_emplace(platform::foldedKey(name), name);
        if (!inserted && name < at->second)
            at->second = name;
    }

    // The entry a DOS name names, as lookUpEntry finds it; the name itself
    // when there is none.
    std::string entryFor(const std::string& name)
    {
        if (!caseless)
            return name;
        if (!listed) {
            listed = true;
            std::error_code ec;
            for (auto it = fs::directory_iterator(host, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                add(it->path().filename().string());
        }
        if (exact.contains(name))
            return name;
        const auto found = folded.find(platform::foldedKey(name));
        return found != folded.end() ? found->second : name;
    }

    std::string dosOf(const std::string& name) const
    {
        if (dos.empty())
            return name;
        const char last = dos.back();
        if (last == '\\' || last == '/')
            return dos + name;
        return dos + (dos.front() == '/' ? "/" : "\\") + name;
    }
};

int ExtractedPlacement::place(const fs::path& extracted)
{
    code_ = unzip_exit::Ok;
    placed_.clear();
    Folder target;
    try {
        target.host = machine_.resolve(exdirDos_);
    } catch (const platform::DosError& e) {
        problem(unzip_exit::Error, "cannot reach " + exdirDos_ + ": " + std::string(e.description()));
        return code_;
    }
    target.dos = machine_.toDosPath(target.host);
    // A host path is taken as it is, and so is every name below it.
    target.caseless = !exdirDos_.starts_with('/');
    placeFolder(extracted, {}, target);
    return code_;
}

void ExtractedPlacement::problem(int code, const std::string& message)
{
    err_ << "unzip: " << message << '\n';
    code_ = std::max(code_, code);
}

void ExtractedPlacement::placeFolder(const fs::path& folder, const std::string& relative, Folder& into)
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
        if (into.caseless && !holdsDosName(name)) {
            problem(unzip_exit::Warning,
                    "skipped " + entry + ": "
                        + std::string(platform::DosError(platform::dos_errors::BadFileName, entry).description()));
            continue;
        }
        // No component holds a backslash, so this gives back the extracted name.
        std::string extractedName = entry;
        std::replace(extractedName.begin(), extractedName.end(), '\\', '/');
        const std::string targetEntry = into.entryFor(name);
        const fs::path target = into.host / targetEntry;
        const std::string targetDos = into.dosOf(targetEntry);

        struct stat st {};
        ::lstat(source.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            const bool existed = fs::exists(target, ec);
            if (!existed) {
                if (!fs::create_directory(target, ec)) {
                    problem(unzip_exit::Error, "cannot make folder " + targetDos + ": " + ec.message());
                    continue;
                }
                into.add(targetEntry);
                if (!rules_.quiet)
                    out_ << "   creating: " << targetDos << "\\\n";
            } else if (!fs::is_directory(target, ec)) {
                problem(unzip_exit::Warning, "skipped " + targetDos + ": a file has that name");
                continue;
            }
            placed_[extractedName + "/"] = target;
            Folder inner;
            inner.host = target;
            inner.dos = targetDos;
            inner.caseless = into.caseless;
            // A folder made just now is known to be empty.
            inner.listed = !existed;
            placeFolder(source, entry, inner);
        } else if (S_ISREG(st.st_mode)) {
            if (placeFile(source, target, targetDos)) {
                placed_[extractedName] = target;
                into.add(targetEntry);
            }
        } else {
            problem(unzip_exit::Warning, "skipped " + entry + ": neither a file nor a folder");
        }
    }
}

bool ExtractedPlacement::placeFile(const fs::path& source, const fs::path& target, const std::string& targetDos)
{
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            problem(unzip_exit::Warning, "skipped " + targetDos + ": a folder has that name");
            return false;
        }
        if (!mayReplace(targetDos))
            return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        problem(unzip_exit::Error, "cannot write " + targetDos + ": " + std::strerror(errno));
        return false;
    }
    if (!rules_.quiet)
        out_ << "  inflating: " << targetDos << '\n';
    return true;
}

bool ExtractedPlacement::mayReplace(const std::string& targetDos)
{
    if (rules_.overwrite == Overwrite::Ask) {
        switch (rules_.ask ? rules_.ask(targetDos) : ReplaceAnswer::No) {
        case ReplaceAnswer::Yes: return true;
        case ReplaceAnswer::No: return false;
        case ReplaceAnswer::All: rules_.overwrite = Overwrite::Always; break;
        case ReplaceAnswer::None: rules_.overwrite = Overwrite::Never; break;
        }
    }
    return rules_.overwrite == Overwrite::Always;
}

} // namespace vantrel::archivers
