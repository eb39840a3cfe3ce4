#include "wininit/wininit.h"

#include "platform/ansi_code_page.h"
#include "platform/case_fold.h"
#include "platform/dos_error.h"
#include "platform/host_files.h"
#include "platform/machine.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vantrel::platform;

namespace vantrel::tools {

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool entryExists(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves `source` over `target`; across file systems by a copy that keeps
// the attributes, then the source goes.
void replaceFile(const fs::path& source, const fs::path& target)
{
    if (isDirectory(target))
        throw DosError(dos_errors::PathFileAccessError, target.string() + " is a folder");
    if (::rename(source.c_str(), target.c_str()) == 0)
        return;
    if (errno != EXDEV)
        raiseHostError(errno, target);
    copyHostFile(source, target);
    if (::unlink(source.c_str()) != 0)
        raiseHostError(errno, source);
}

class Reporter {
public:
    explicit Reporter(std::ostream& err)
        : err_(err)
    {
    }
    void problem(int line, const std::string& text)
    {
        err_ << "Wininit.exe: line " << line << ": " << text << '\n';
        failed_ = true;
    }
    void note(int line, const std::string& text) { err_ << "Wininit.exe: line " << line << ": " << text << '\n'; }
    bool failed() const { return failed_; }

private:
    std::ostream& err_;
    bool failed_ = false;
};

void carryOut(Machine& machine, const WininitLine& entry, Reporter& report)
{
    try {
        if (entry.kind == WininitLine::Kind::Delete) {
            const fs::path target = machine.resolve(entry.target);
            if (!entryExists(target))
                return; // nothing to delete
            if (isDirectory(target))
                throw DosError(dos_errors::PathFileAccessError, target.string() + " is a folder");
            if (::unlink(target.c_str()) != 0)
                raiseHostError(errno, target);
            return;
        }
        const fs::path source = machine.resolve(entry.source);
        const fs::path target = machine.resolve(entry.target);
        if (!entryExists(source)) {
            report.note(entry.number, entry.source + " is not there; " + entry.target + " is left as it is");
            return;
        }
        replaceFile(source, target);
    } catch (const DosError& e) {
        report.problem(entry.number, entry.text + ": " + e.what());
    }
}

} // namespace

std::vector<WininitLine> readWininitSections(std::string_view text)
{
    std::vector<WininitLine> result;
    bool inRename = false;
    int number = 0;
    for (const std::string_view raw : splitLines(text)) {
        ++number;
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == ';')
            continue;
        WininitLine entry;
        entry.number = number;
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view section = trimmed(line.substr(1, line.size() - 2));
            inRename = equalsIgnoreCase(section, "rename");
            if (!inRename) {
                entry.text = "section " + std::string(line) + " is not carried out";
                result.push_back(std::move(entry));
            }
            continue;
        }
        if (!inRename) {
            entry.text = "not in a [rename] section, left alone: " + std::string(line);
            result.push_back(std::move(entry));
            continue;
        }
        const auto equals = line.find('=');
        const std::string_view left = trimmed(line.substr(0, equals));
        const std::string_view right
            = equals == std::string_view::npos ? std::string_view {} : trimmed(line.substr(equals + 1));
        if (equals == std::string_view::npos || left.empty() || right.empty()) {
            entry.text = "not understood, left alone: " + std::string(line);
        } else if (equalsIgnoreCase(left, "NUL")) {
            entry.kind = WininitLine::Kind::Delete;
            entry.target = right;
            entry.text = line;
        } else {
            entry.kind = WininitLine::Kind::Replace;
            entry.target = left;
            entry.source = right;
            entry.text = line;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

int runWininit(Machine& machine, std::string_view windowsDirectory, std::ostream& err)
{
    const std::string folder(windowsDirectory);
    fs::path ini;
    std::string text;
    try {
        ini = machine.resolve(folder + "\\WININIT.INI");
        if (!entryExists(ini))
            return 0;
        text = ansiToUtf8(readHostFile(ini));
    } catch (const DosError& e) {
        err << "Wininit.exe: WININIT.INI cannot be read: " << e.what() << '\n';
        return 2;
    }

    Reporter report(err);
    for (const WininitLine& line : readWininitSections(text)) {
        if (line.kind == WininitLine::Kind::Problem)
            report.problem(line.number, line.text);
        else
            carryOut(machine, line, report);
    }

    try {
        const fs::path backup = machine.resolve(folder + "\\WININIT.BAK");
        if (::rename(ini.c_str(), backup.c_str()) != 0)
            raiseHostError(errno, backup);
    } catch (const DosError& e) {
        err << "Wininit.exe: WININIT.INI cannot become WININIT.BAK: " << e.what() << '\n';
        return 1;
    }
    return report.failed() ? 1 : 0;
}

} // namespace vantrel::tools
