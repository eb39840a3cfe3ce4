/*
 * Declares the FileSystem of a hosted machine. Each operation hands its DOS path to the Machine
 * given at construction and works on the host entry that path resolves to, beneath that drive's
 * root.
 */
#pragma once

#include "platform/file_system.h"
#include "platform/hosted_directory_search.h"

namespace vantrel::platform {

class Machine;

// The file operations of a hosted machine.
class HostedFileSystem final : public FileSystem {
public:
    explicit HostedFileSystem(Machine& machine);

    void changeDirectory(std::string_view dosPath) override;
    void changeDrive(std::string_view drive) override;
    std::string currentDirectory() override;

    bool exists(std::string_view dosPath) override;
    bool isDirectory(std::string_view dosPath) override;
    void makeDirectory(std::string_view dosPath) override;
    void removeDirectory(std::string_view dosPath) override;
    void copyFile(std::string_view source, std::string_view target) override;
    void deleteFiles(std::string_view pattern, DeleteScope scope) override;
    void rename(std::string_view from, std::string_view to) override;
    unsigned attributes(std::string_view dosPath) override;
    void setAttributes(std::string_view dosPath, unsigned attributes) override;
    std::string readTextFile(std::string_view dosPath) override;
    std::unique_ptr<TextFileWriter> openTextFile(std::string_view dosPath, OpenMode mode) override;
    UniqueFd openForReading(std::string_view dosPath) override;
    std::filesystem::path hostPath(std::string_view dosPath) override;

private:
    // Held by reference, so the Machine passed in must outlive this object; current drive, folder
    // and path resolution all come from it.
    Machine& machine_;
    // Built from the same Machine in the constructor; it is declared after machine_, so it is
    // initialised second.
    HostedDirectorySearch search_;
};

} // namespace vantrel::platform
