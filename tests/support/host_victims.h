#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

// Files of the host beside a machine, which nothing done on the machine may
// read into an archive, write, create, delete or change the mode or
// attributes of: a text with a secret, a read-only file with hidden and
// system set, and a folder holding both kinds. Every entry is taken down by
// its type, mode, bytes and user.DOSATTRIB, so that a comparison shows any
// change.
class HostVictims {
public:
    // The text every victim file holds, looked for in archives.
    static constexpr const char* kSecret = "HOST-SECRET-5f3c1e";

    explicit HostVictims(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / "secret.txt"; }
    std::filesystem::path readOnlyFile() const { return folder_ / "system.dat"; }
    std::filesystem::path subfolder() const { return folder_ / "documents"; }
    // A configuration archive of the host's, whose every entry holds the
    // secret under a name a configuration holds (AUTOEXEC.BAT ...).
    std::filesystem::path archive() const { return folder_ / "host.vtz"; }

    // Each entry below the folder by its relative path, as it is now.
    std::map<std::string, std::string> snapshot() const;
    // What differs from the snapshot taken when the victims were made.
    std::vector<std::string> changes() const;

private:
    std::filesystem::path folder_;
    std::map<std::string, std::string> before_;
};

// Whether the secret lies in any entry of any zip archive in `folder`.
std::vector<std::string> archivesHoldingTheSecret(const std::filesystem::path& folder);

// Swaps two entries of a folder (a real folder and a link leading off the
// drive) with renameat2(RENAME_EXCHANGE) as fast as it can, until it goes:
// a program that checks a path and then uses it by name meets the link.
class ExchangeRacer {
public:
    ExchangeRacer(std::filesystem::path first, std::filesystem::path second);
    ~ExchangeRacer();
    ExchangeRacer(const ExchangeRacer&) = delete;
    ExchangeRacer& operator=(const ExchangeRacer&) = delete;

    // Stops and leaves the two entries as they were at the start.
    void stop();
    long swaps() const { return swaps_; }

private:
    std::filesystem::path first_;
    std::filesystem::path second_;
    std::atomic<bool> running_ {true};
    std::atomic<long> swaps_ {0};
    std::thread thread_;
};

} // namespace vantrel::testing
