#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::platform {

// The error numbers that failing file operations raise, with the description
// texts that the program shows beside them ("Error: 53, File not found").
namespace dos_errors {
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int TypeMismatch = 13;
inline constexpr int BadFileNameOrNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int FileAlreadyExists = 58;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEndOfFile = 62;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int RenameAcrossDrives = 74;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidPropertyValue = 380;
} // namespace dos_errors

// The description text of an error number; "Application-defined or
// object-defined error" for numbers that have none.
std::string_view errorDescription(int number);

// The error number that a host error (an errno value) raises where no
// operation gives it a meaning of its own.
int errorNumberForErrno(int hostError);

// A failing file operation: the number the program tests and shows, its
// description, the file it failed on, and the host's own reason when the
// host gave one (an errno value), which a message shows as the cause.
class DosError : public std::runtime_error {
public:
    explicit DosError(int number, std::string detail = {}, int hostError = 0);

    // The error a host call gave on `file`, with the number it raises.
    static DosError fromHost(int hostError, std::string file);

    int number() const noexcept { return number_; }
    std::string_view description() const noexcept { return errorDescription(number_); }
    // The file (or what else) the operation failed on.
    const std::string& detail() const noexcept { return detail_; }
    // The errno value behind the error; 0 when it did not come from the host.
    int hostError() const noexcept { return hostError_; }
    // The host's words for it ("No space left on device"); empty when the
    // error did not come from the host.
    std::string cause() const;

private:
    int number_;
    std::string detail_;
    int hostError_;
};

// Runs a step whose DOS error is passed over, so that the caller goes on
// with its next step; true when the step went through. Any other exception
// is a fault of the program and passes.
template <typename Step> bool passOverDosError(Step&& step)
{
    try {
        step();
        return true;
    } catch (const DosError&) {
        return false;
    }
}

} // namespace vantrel::platform
