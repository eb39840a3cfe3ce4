#include "support/process_group.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrel::testing {

namespace {

int groupsAlive = 0;

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& override : overrides)
            replaced = replaced || override.starts_with(name);
        if (!replaced)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

} // namespace

ProcessGroup::ProcessGroup(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::filesystem::path& output)
{
    // Orphans of the group come to this process, so that it can wait for
    // them once their parent is killed.
    if (groupsAlive++ == 0)
        ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> args {program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWith(environment);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        if (--groupsAlive == 0)
            ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
        throw std::runtime_error("cannot start " + program.string());
    }
}

ProcessGroup::~ProcessGroup()
{
    if (!ended_) {
        try {
            killGroup();
        } catch (const std::exception&) {
        }
    }
    if (--groupsAlive == 0)
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}

// Every process of the group is a child of this one or of another process
// of the group, so waiting for the group's children until there are none
// left waits for the whole group.
void ProcessGroup::reapGroup()
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(-pid_, &status, 0);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            break; // ECHILD: none left
        }
        if (done == pid_)
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ended_ = true;
}

void ProcessGroup::killGroup()
{
    // A child started while the signal went out is killed by the next round.
    for (int round = 0; round < 100; ++round) {
        ::kill(-pid_, SIGKILL);
        reapGroup();
        if (::kill(-pid_, 0) != 0)
            return;
        ::usleep(10000);
    }
    throw std::runtime_error("the process group " + std::to_string(pid_) + " outlives SIGKILL");
}

int ProcessGroup::wait()
{
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    if (done == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // What it left running is no longer wanted.
    killGroup();
    return exitCode_;
}

} // namespace vantrel::testing
