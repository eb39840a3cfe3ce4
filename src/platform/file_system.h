#pragma once

#include "platform/unique_fd.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::platform {

// Which files a delete by pattern takes.
enum class DeleteScope {
    // As Kill does: a pattern takes only files that are neither hidden nor
    // system, and a read-only file stops the delete with error 75.
    PlainFiles,
    // Every file that matches, hidden, system and read-only ones included;
    // a file that cannot be deleted does not stop the others (the first
    // failure is raised at the end).
    AllFiles,
};

enum class OpenMode {
    // Create or replace. The new content takes the old file's place only
    // when the writer is closed, so a failure or a crash in between leaves
    // the old file whole.
    Output,
    // Add to the end, creating the file when it is missing.
    Append,
};

// A text file open for writing in the ANSI code page. Texts are given in
// UTF-8; writeLine ends each line with CR LF.
class TextFileWriter {
public:
    virtual ~TextFileWriter() = default;

    virtual void write(std::string_view text) = 0;
    void writeLine(std::string_view line)
    {
        write(line);
        write("\r\n");
    }
    // Finishes the file; errors that the host reports late (a full disk)
    // come here. Destroying a writer that was not closed discards an Output
    // file and leaves the old one.
    virtual void close() = 0;
};

// The file operations that the programs use, on DOS paths. Every failure is
// a DosError carrying the number the program tests (53, 55, 61, 75, 76 ...).
// The programs reach files only through this interface, so that a test can
// make any step fail with a given number.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // ChDir, ChDrive and CurDir.
    virtual void changeDirectory(std::string_view dosPath) = 0;
    virtual void changeDrive(std::string_view drive) = 0;
    virtual std::string currentDirectory() = 0;

    // Whether a file or a directory of that name exists.
    virtual bool exists(std::string_view dosPath) = 0;
    virtual bool isDirectory(std::string_view dosPath) = 0;

    virtual void makeDirectory(std::string_view dosPath) = 0;   // MkDir, flushed into its parent
    virtual void removeDirectory(std::string_view dosPath) = 0; // RmDir, empty ones only

    // FileCopy: replaces the target, which keeps the source's attributes
    // and time; a read-only target is refused with 75. The target appears
    // whole or not at all.
    virtual void copyFile(std::string_view source, std::string_view target) = 0;

    // Kill: a name or a pattern; 53 when nothing matches.
    virtual void deleteFiles(std::string_view pattern, DeleteScope scope = DeleteScope::PlainFiles) = 0;

    // Name ... As: fails with 58 when the new name exists.
    virtual void rename(std::string_view from, std::string_view to) = 0;

    virtual unsigned attributes(std::string_view dosPath) = 0;                     // GetAttr
    virtual void setAttributes(std::string_view dosPath, unsigned attributes) = 0; // SetAttr

    // The whole file decoded from the ANSI code page, line ends as stored.
    virtual std::string readTextFile(std::string_view dosPath) = 0;
    virtual std::unique_ptr<TextFileWriter> openTextFile(std::string_view dosPath, OpenMode mode) = 0;

    // A plain file opened for reading (a FIFO, a device or a folder is 75),
    // for what reads it itself, such as an archive reader.
    virtual UniqueFd openForReading(std::string_view dosPath) = 0;

    // Where a DOS path lies on the host, for messages and for what must
    // name it there; never opened by the program's own code.
    virtual std::filesystem::path hostPath(std::string_view dosPath) = 0;
};

} // namespace vantrel::platform
