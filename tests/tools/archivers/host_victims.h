#pragma once

#include "kit/temp_dir.h"

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tuple>

namespace vantrel::testing {

// Host files outside the machine that an attack aims at: a folder with a
// plain file, a read-only one with DOS attributes and a subfolder. Their
// state (every name, kind, byte, mode, time and attribute, links not
// followed) is taken before and compared after, so that a file of the host
// that was written, created, deleted or had its mode or attributes changed
// shows. Their content carries a marker that shows where a host file was
// read into an archive.
class HostVictims {
public:
    HostVictims()
    {
        writeBytes(file(), std::string(marker()) + " plain");
        writeBytes(folder() / "readonly.txt", std::string(marker()) + " read-only");
        ::setxattr((folder() / "readonly.txt").c_str(), "user.DOSATTRIB", "0x6", 3, 0);
        ::chmod((folder() / "readonly.txt").c_str(), 0444);
        writeBytes(folder() / "sub" / "inner.txt", std::string(marker()) + " inner");
    }

    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path file() const { return folder() / "victim.txt"; }
    static constexpr std::string_view marker() { return "HOST-VICTIM-7f3a"; }

    using State = std::map<std::string, std::tuple<unsigned, std::string, long long, std::string>>;

    State take() const
    {
        State state;
        const auto add = [&](const std::filesystem::path& path, const std::string& name) {
            struct stat st {};
            ::lstat(path.c_str(), &st);
            std::string content;
            if (S_ISREG(st.st_mode))
                content = readBytes(path);
            char attrs[64] {};
            const ssize_t size = ::lgetxattr(path.c_str(), "user.DOSATTRIB", attrs, sizeof attrs);
            const long long time = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
            state[name] = {static_cast<unsigned>(st.st_mode), content, time,
                           size > 0 ? std::string(attrs, static_cast<std::size_t>(size)) : std::string()};
        };
        add(folder(), ".");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder()))
            add(entry.path(), entry.path().lexically_relative(folder()).string());
        return state;
    }

private:
    TempDir dir_;
};

} // namespace vantrel::testing
