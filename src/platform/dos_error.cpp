/*
 * Builds the errors that failing file operations raise. errorDescription gives the text of a
 * number, and errorNumberForErrno maps an errno value to a number. DosError keeps the number, the
 * file and the errno value, and composes its what() text from them once at construction. fromHost
 * joins these for host failures, and cause() turns the stored errno back into words.
 */
#include "platform/dos_error.h"

#include <cerrno>
#include <cstring>

namespace vantrel::platform {

namespace {

std::string hostWords(int hostError)
{
    // An errno of 0 means the error did not come from the host, so there are no words to add.
    if (hostError == 0)
        return {};
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    return ::strerror_r(hostError, buffer, sizeof buffer);
}

std::string whatText(int number, const std::string& detail, int hostError)
{
    // Example: 53 with detail C:\A.TXT and ENOENT gives "Error 53: File not found (C:\A.TXT): No
    // such file or directory".
    std::string text = "Error " + std::to_string(number) + ": " + std::string(errorDescription(number));
    if (!detail.empty())
        text += " (" + detail + ")";
    // The host's words follow unless they only repeat the description.
    if (const std::string words = hostWords(hostError); !words.empty() && words != errorDescription(number))
        text += ": " + words;
    return text;
}

} // namespace

std::string_view errorDescription(int number)
{
    using namespace dos_errors;
    switch (number) {
    case InvalidProcedureCall: return "Invalid procedure call or argument";
    case Overflow: return "Overflow";
    case OutOfMemory: return "Out of memory";
    case TypeMismatch: return "Type mismatch";
    case BadFileNameOrNumber: return "Bad file name or number";
    case FileNotFound: return "File not found";
    case FileAlreadyOpen: return "File already open";
    case DeviceIoError: return "Device I/O error";
    case FileAlreadyExists: return "File already exists";
    case DiskFull: return "Disk full";
    case InputPastEndOfFile: return "Input past end of file";
    case BadFileName: return "Bad file name";
    case TooManyFiles: return "Too many files";
    case DeviceUnavailable: return "Device unavailable";
    case PermissionDenied: return "Permission denied";
    case DiskNotReady: return "Disk not ready";
    case RenameAcrossDrives: return "Can't rename with different drive";
    case PathFileAccessError: return "Path/File access error";
    case PathNotFound: return "Path not found";
    case InvalidPropertyValue: return "Invalid property value";
    // Any number not listed, 0 or a negative one included, gets the generic text.
    default: return "Application-defined or object-defined error";
    }
}

int errorNumberForErrno(int hostError)
{
    using namespace dos_errors;
    switch (hostError) {
    // Only common errno values have numbers of their own; a missing file gives 53 and a bad folder
    // on the path gives 76.
    case ENOENT: return FileNotFound;
    case ENOTDIR:
    case ELOOP: return PathNotFound;
    case ENAMETOOLONG: return BadFileName;
    case EEXIST: return FileAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS: return PermissionDenied;
    case EBUSY:
    case ETXTBSY: return FileAlreadyOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DiskFull;
    case EIO: return DeviceIoError;
    case EMFILE:
    case ENFILE: return TooManyFiles;
    case ENODEV:
    case ENXIO: return DeviceUnavailable;
    case EXDEV: return RenameAcrossDrives;
    case EINVAL: return InvalidProcedureCall;
    case ENOMEM: return OutOfMemory;
    default: return PathFileAccessError; // EISDIR, ENOTEMPTY and the rest
    }
}

DosError::DosError(int number, std::string detail, int hostError)
    : std::runtime_error(whatText(number, detail, hostError))
    , number_(number)
    , detail_(std::move(detail))
    , hostError_(hostError)
{
}

DosError DosError::fromHost(int hostError, std::string file)
{
    return DosError(errorNumberForErrno(hostError), std::move(file), hostError);
}

// Worked out afresh on each call from the stored errno.
std::string DosError::cause() const { return hostWords(hostError_); }

} // namespace vantrel::platform
