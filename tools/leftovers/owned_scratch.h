#pragma once

#include <charconv>
#include <csignal>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace vantrel::tools {

// A tool that works through a scratch file or folder of its own puts its
// process id into the scratch name. A run that was killed leaves the scratch
// behind; a later run, or the next start of the machine, can then tell its
// own leftovers (the owner is gone) from the scratch of a copy that still
// works (the owner lives), and never touches anything named otherwise.
//
// Scratch names end in "<tag>-<pid>-XXXXXX": the tag names the tool, the
// six characters are mkstemp's.

// "<tag>-<pid>-XXXXXX", the pattern for mkstemp and mkdtemp.
inline std::string scratchPattern(std::string_view tag, pid_t pid)
{
    return std::string(tag) + "-" + std::to_string(pid) + "-XXXXXX";
}

// A scratch name taken apart: what comes before "<tag>-" and the owner.
struct ScratchName {
    std::string_view before;
    pid_t owner = 0;
};

// The parts of a name that ends in "<tag>-<pid>-XXXXXX"; nothing for any
// other name.
inline std::optional<ScratchName> parseScratchName(std::string_view name, std::string_view tag)
{
    constexpr std::size_t kRandom = 6;
    if (name.size() < kRandom + 1)
        return std::nullopt;
    for (const char c : name.substr(name.size() - kRandom)) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return std::nullopt;
    }
    std::string_view rest = name.substr(0, name.size() - kRandom);
    if (!rest.ends_with('-'))
        return std::nullopt;
    rest.remove_suffix(1);
    const auto dash = rest.rfind('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = rest.substr(dash + 1);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    rest = rest.substr(0, dash);
    if (!rest.ends_with(tag))
        return std::nullopt;
    return ScratchName {rest.substr(0, rest.size() - tag.size()), pid};
}

// Whether process `pid` lives and runs the program `program` (its name as
// the kernel keeps it, at most 15 characters). A process the host will not
// describe counts as an owner that lives: its scratch is left alone.
inline bool ownerLives(pid_t pid, std::string_view program)
{
    if (pid == ::getpid())
        return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    // A killed process that its parent has not reaped yet is gone all the same.
    std::ifstream stat(proc + "/stat");
    std::string status;
    if (std::getline(stat, status)) {
        const auto close = status.rfind(')');
        if (close != std::string::npos && close + 2 < status.size()
            && (status[close + 2] == 'Z' || status[close + 2] == 'X'))
            return false;
    }
    std::ifstream comm(proc + "/comm");
    std::string name;
    if (!std::getline(comm, name))
        return true;
    // Another program under a reused process id owns no scratch of ours.
    return name == program.substr(0, 15);
}

} // namespace vantrel::tools
