#include "archivers/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vantrel::archivers {

PrivateFolder::PrivateFolder(const fs::path& parent)
{
    std::string pattern = (parent / ".unzip-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder in " + parent.string() + ": " + std::strerror(errno));
    path_ = pattern;
}

PrivateFolder::~PrivateFolder()
{
    // An archive can hold read-only folders; they must not keep their
    // contents from being removed. Links are never followed.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), S_IRWXU);
    }
    fs::remove_all(path_, ec);
}

} // namespace vantrel::archivers
