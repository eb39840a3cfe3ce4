#pragma once

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::testing {

// Another program that holds a lock file until it is ended: util-linux's
// flock, so that nothing of the test's own process comes along (its locks
// are the process's, and a fork would share them).
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& file)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(ready[1], STDOUT_FILENO);
            ::close(ready[0]);
            // -o: flock alone holds the lock, so it goes the moment flock has ended.
            ::execl("/usr/bin/flock", "flock", "-n", "-o", file.c_str(), "-c", "echo y; exec sleep 60",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char answer = 0;
        held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    void end()
    {
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGKILL); // flock and the sleep it waits for
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

} // namespace vantrel::testing
