#pragma once

#include <string>

namespace vantrel::services {

// The file-open dialog as the program asks for it (CommonDialog1).
struct FileOpenRequest {
    std::string fileName;
    std::string title;
    // "Caption|pattern|Caption|pattern|...", the first pair in force.
    std::string filter;
    std::string initialFolder; // a DOS path
    unsigned flags = 0;        // the OFN_ bits the program sets

    bool operator==(const FileOpenRequest&) const = default;
};

// OFN_ flags the program uses.
namespace open_flags {
inline constexpr unsigned ReadOnly = 0x1; // the read-only box shown, ticked
inline constexpr unsigned PathMustExist = 0x800;
inline constexpr unsigned FileMustExist = 0x1000;
inline constexpr unsigned Explorer = 0x80000;
} // namespace open_flags

// Every file-open dialog goes through this service: the windows show it
// with Qt over the machine's drives, tests answer it from a script and keep
// what was asked.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file as a DOS path, or "" when the dialog was cancelled.
    virtual std::string showOpen(const FileOpenRequest& request) = 0;
};

} // namespace vantrel::services
