/*
 * Wraps a real file system so that each covered call is first recorded and checked against the
 * test's fault rules and call positions, then passed on. A check that fires throws
 * platform::DosError with the chosen number, and the real call is never made. Text files are
 * wrapped in FaultyWriter, which sends its writes and close back through the same check, so a
 * fault can land partway through writing a file.
 */
#include "support/faulty_file_system.h"

#include "platform/case_fold.h"
#include "platform/dos_error.h"

namespace vantrel::testing {

namespace {

// Folds both sides and looks for the part anywhere in the path, so "win.ini" matches
// "C:\WINDOWS\WIN.INI". For CopyFile and Rename the path is "from -> to", so either side can
// match.
bool holds(std::string_view path, const std::string& part)
{
    if (part.empty())
        return true;
    return platform::foldedKey(path).find(platform::foldedKey(part)) != std::string::npos;
}

class FaultyWriter final : public platform::TextFileWriter {
public:
    FaultyWriter(std::unique_ptr<platform::TextFileWriter> real, FaultyFileSystem& owner, std::string path,
                 platform::OpenMode mode)
        : real_(std::move(real))
        , owner_(owner)
        , path_(std::move(path))
        , mode_(mode)
    {
    }
    void write(std::string_view text) override
    {
        // An Output file is only written when it is closed; an appended one
        // takes every write as it comes, and can fail at any of them.
        if (mode_ == platform::OpenMode::Append)
            owner_.check(FaultyFileSystem::Operation::AppendText, path_);
        real_->write(text);
    }
    void close() override
    {
        // The check runs before the real close, so a CloseTextFile fault throws and the real close
        // is skipped.
        owner_.check(FaultyFileSystem::Operation::CloseTextFile, path_);
        real_->close();
    }

private:
    std::unique_ptr<platform::TextFileWriter> real_;
    FaultyFileSystem& owner_;
    std::string path_;
    platform::OpenMode mode_;
};

} // namespace

void FaultyFileSystem::fail(Operation operation, std::string pathPart, int number, int times, int after)
{
    rules_.push_back({operation, std::move(pathPart), number, times, after});
}

void FaultyFileSystem::check(Operation operation, std::string_view path)
{
    // The index is taken before recording, so it is this call's zero-based position, the one
    // failCall matches; a failAt entry stays in the list, but its index comes up only once.
    const std::size_t index = recorded_.size();
    // Holds the enum's number, not its toString name, e.g. "11 C:\X.TXT" for OpenTextFile.
    calls_.push_back(std::to_string(static_cast<int>(operation)) + " " + std::string(path));
    recorded_.push_back({operation, std::string(path)});
    for (const auto& [at, number] : failAt_) {
        if (at == index)
            throw platform::DosError(number, "made to fail: " + std::string(path));
    }
    // Rules are tried in the order they were added. A matching rule with `after` left only counts
    // down and lets later rules try, so one call can use up the waits of several rules. Example:
    // fail(CopyFile, "win.ini", 39, 1, 2) passes two matching copies, throws on the third as times
    // drops to 0, then passes all later ones; times -1 never reaches 0.
    for (auto& rule : rules_) {
        if (rule.operation != operation || rule.times == 0 || !holds(path, rule.pathPart))
            continue;
        if (rule.after > 0) {
            --rule.after;
            continue;
        }
        if (rule.times > 0)
            --rule.times;
        throw platform::DosError(rule.number, "made to fail: " + std::string(path));
    }
}

void FaultyFileSystem::changeDirectory(std::string_view dosPath)
{
    check(Operation::ChangeDirectory, dosPath);
    real_.changeDirectory(dosPath);
}

void FaultyFileSystem::changeDrive(std::string_view drive)
{
    check(Operation::ChangeDrive, drive);
    real_.changeDrive(drive);
}

bool FaultyFileSystem::exists(std::string_view dosPath)
{
    check(Operation::Exists, dosPath);
    return real_.exists(dosPath);
}

bool FaultyFileSystem::isDirectory(std::string_view dosPath)
{
    // Checked as Exists, so a rule on Exists fails isDirectory too.
    check(Operation::Exists, dosPath);
    return real_.isDirectory(dosPath);
}

void FaultyFileSystem::makeDirectory(std::string_view dosPath)
{
    check(Operation::MakeDirectory, dosPath);
    real_.makeDirectory(dosPath);
}

void FaultyFileSystem::removeDirectory(std::string_view dosPath)
{
    check(Operation::RemoveDirectory, dosPath);
    real_.removeDirectory(dosPath);
}

void FaultyFileSystem::copyFile(std::string_view source, std::string_view target)
{
    // The joined string is both what rules match against and what is recorded.
    check(Operation::CopyFile, std::string(source) + " -> " + std::string(target));
    real_.copyFile(source, target);
}

void FaultyFileSystem::deleteFiles(std::string_view pattern, platform::DeleteScope scope)
{
    check(Operation::DeleteFiles, pattern);
    real_.deleteFiles(pattern, scope);
}

void FaultyFileSystem::rename(std::string_view from, std::string_view to)
{
    check(Operation::Rename, std::string(from) + " -> " + std::string(to));
    real_.rename(from, to);
}

unsigned FaultyFileSystem::attributes(std::string_view dosPath)
{
    check(Operation::Attributes, dosPath);
    return real_.attributes(dosPath);
}

void FaultyFileSystem::setAttributes(std::string_view dosPath, unsigned attrs)
{
    check(Operation::SetAttributes, dosPath);
    real_.setAttributes(dosPath, attrs);
}

std::string FaultyFileSystem::readTextFile(std::string_view dosPath)
{
    check(Operation::ReadTextFile, dosPath);
    return real_.readTextFile(dosPath);
}

std::unique_ptr<platform::TextFileWriter> FaultyFileSystem::openTextFile(std::string_view dosPath,
                                                                         platform::OpenMode mode)
{
    // The check runs before the real open, so a failing open yields no writer; the wrapper keeps
    // the path and mode its own checks use.
    check(Operation::OpenTextFile, dosPath);
    return std::make_unique<FaultyWriter>(real_.openTextFile(dosPath, mode), *this, std::string(dosPath), mode);
}

std::string_view toString(FaultyFileSystem::Operation operation)
{
    using Operation = FaultyFileSystem::Operation;
    switch (operation) {
    case Operation::ChangeDirectory: return "ChangeDirectory";
    case Operation::ChangeDrive: return "ChangeDrive";
    case Operation::Exists: return "Exists";
    case Operation::MakeDirectory: return "MakeDirectory";
    case Operation::RemoveDirectory: return "RemoveDirectory";
    case Operation::CopyFile: return "CopyFile";
    case Operation::DeleteFiles: return "DeleteFiles";
    case Operation::Rename: return "Rename";
    case Operation::Attributes: return "Attributes";
    case Operation::SetAttributes: return "SetAttributes";
    case Operation::ReadTextFile: return "ReadTextFile";
    case Operation::OpenTextFile: return "OpenTextFile";
    case Operation::CloseTextFile: return "CloseTextFile";
    case Operation::AppendText: return "AppendText";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

} // namespace vantrel::testing
