#pragma once

#include "platform/file_system.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::testing {

// A file system that passes every call on to the real one, except those a
// test tells it to fail with a given error number: the seam through which
// tests make a disk full or a file in use.
class FaultyFileSystem final : public platform::FileSystem {
public:
    enum class Operation {
        ChangeDirectory,
        ChangeDrive,
        Exists,
        MakeDirectory,
        RemoveDirectory,
        CopyFile,
        DeleteFiles,
        Rename,
        Attributes,
        SetAttributes,
        ReadTextFile,
        OpenTextFile,
        CloseTextFile, // the write of an opened text file, when it is closed
        AppendText,    // a write to a file opened for appending, which reaches the disk at once
    };

    // One call as the program made it.
    struct Call {
        Operation operation;
        std::string path;
    };

    explicit FaultyFileSystem(platform::FileSystem& real)
        : real_(real)
    {
    }

    // Fails `operation` on any path holding `pathPart` (letter case aside;
    // "" for every path) with error `number`, `times` times (-1: always),
    // after letting the first `after` such calls through.
    void fail(Operation operation, std::string pathPart, int number, int times = -1, int after = 0);
    void clear() { rules_.clear(); }
    // Fails the call at position `index` of the recording (counted from 0)
    // with error `number`, once.
    void failCall(std::size_t index, int number) { failAt_.push_back({index, number}); }
    // Every operation asked for, with its path, in order.
    const std::vector<std::string>& calls() const { return calls_; }
    const std::vector<Call>& recorded() const { return recorded_; }

    void changeDirectory(std::string_view dosPath) override;
    void changeDrive(std::string_view drive) override;
    std::string currentDirectory() override { return real_.currentDirectory(); }
    bool exists(std::string_view dosPath) override;
    bool isDirectory(std::string_view dosPath) override;
    void makeDirectory(std::string_view dosPath) override;
    void removeDirectory(std::string_view dosPath) override;
    void copyFile(std::string_view source, std::string_view target) override;
    void deleteFiles(std::string_view pattern, platform::DeleteScope scope) override;
    void rename(std::string_view from, std::string_view to) override;
    unsigned attributes(std::string_view dosPath) override;
    void setAttributes(std::string_view dosPath, unsigned attributes) override;
    std::string readTextFile(std::string_view dosPath) override;
    std::unique_ptr<platform::TextFileWriter> openTextFile(std::string_view dosPath, platform::OpenMode mode) override;
    // Passed on as it is: an archive's reader fails on its own, and no test
    // counts these calls among the program's steps.
    platform::UniqueFd openForReading(std::string_view dosPath) override { return real_.openForReading(dosPath); }
    std::filesystem::path hostPath(std::string_view dosPath) override { return real_.hostPath(dosPath); }

    // Throws when a rule says `operation` on `path` fails now.
    void check(Operation operation, std::string_view path);

private:
    struct Rule {
        Operation operation;
        std::string pathPart;
        int number;
        int times;
        int after;
    };
    platform::FileSystem& real_;
    std::vector<Rule> rules_;
    std::vector<std::string> calls_;
    std::vector<Call> recorded_;
    std::vector<std::pair<std::size_t, int>> failAt_;
};

// "CopyFile", "CloseTextFile" ...
std::string_view toString(FaultyFileSystem::Operation operation);

} // namespace vantrel::testing
