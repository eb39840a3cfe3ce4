// A child for process tests: writes what it was given to the file named by
// its first argument (its standard streams, open descriptors, working
// folder, QT_QPA_PLATFORM and the other arguments), then exits with the code
// that PROBE_EXIT names.
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

std::string linkOf(const std::string& path)
{
    char target[4096];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    return size < 0 ? "-" : std::string(target, static_cast<std::size_t>(size));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    std::set<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                fds.insert(std::atoi(entry->d_name));
        }
        ::closedir(dir);
    }
    std::ofstream out(argv[1]);
    for (int fd = 0; fd < 3; ++fd)
        out << "fd" << fd << '=' << linkOf("/proc/self/fd/" + std::to_string(fd)) << '\n';
    out << "fds=";
    for (const int fd : fds)
        out << fd << ',';
    out << '\n' << "cwd=" << linkOf("/proc/self/cwd") << '\n';
    const char* qt = std::getenv("QT_QPA_PLATFORM");
    out << "qt=" << (qt ? qt : "") << '\n' << "args=";
    for (int i = 2; i < argc; ++i)
        out << argv[i] << '|';
    out << '\n';
    const char* code = std::getenv("PROBE_EXIT");
    return code ? std::atoi(code) : 0;
}
