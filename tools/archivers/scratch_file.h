#pragma once

#include "platform/unique_fd.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::archivers {

// A new file for the entry `name` of the open folder `dir`, written before
// it takes its place. Where the file system allows, it has no name at all
// until then (O_TMPFILE), so a run killed at any moment leaves nothing;
// elsewhere, or when `anonymous` is false, it is made under a scratch name
// beside the entry, ".NAME<tag>-<pid>-XXXXXX" (created with O_EXCL and
// O_NOFOLLOW), which tools/leftovers tells from the scratch of a copy that
// still works. Destroying it unplaced removes it.
class ScratchFile {
public:
    ScratchFile(int dir, std::string name, std::string_view tag, std::string shown, mode_t mode, bool anonymous = true);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    int descriptor() const { return fd_.get(); }
    bool anonymous() const { return scratch_.empty(); }

    // Closes the descriptor of a named scratch file once it is written, so
    // that many can wait for their place; an anonymous one keeps it, as it
    // is all there is of the file.
    void doneWriting();

    // Puts the file in its place. `replace`: whatever entry is there is
    // replaced (a link itself, never what it leads to); otherwise the file
    // goes only where there is none, and false says one came meanwhile.
    // Throws DosError (75 where a folder has the name).
    bool place(bool replace);

private:
    friend platform::UniqueFd anonymousFile(int dir, std::string_view tag, std::string_view shown);
    void makeNamed(mode_t mode);
    void linkTo(const std::string& entry);

    int dir_;
    std::string name_;
    std::string tag_;
    std::string shown_;
    std::string scratch_; // empty while the file has no name
    platform::UniqueFd fd_;
    bool placed_ = false;
};

// A file of the open folder `dir` that never gets a name (or, where the
// file system has no unnamed files, whose scratch name is removed as soon as
// it is open): work space that is gone with its descriptor. Throws DosError.
platform::UniqueFd anonymousFile(int dir, std::string_view tag, std::string_view shown);

} // namespace vantrel::archivers
