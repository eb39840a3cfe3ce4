/*
 * Turns several entries of one folder into one crash-proof step through an intent record.
 * intentText and parseIntent convert a record to CRLF lines and back: a heading line, then note
 * and change lines with '|' between fields, then "end". commitIntent checks every name, writes the
 * record, links each old entry to its kept name and renames or removes the entries. If that fails,
 * it calls rollBack. A start that finds a record reads it with readIntent and passes it to
 * rollForward or rollBack.
 */
#include "platform/intent_record.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/mutations.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel::platform {

namespace {

// parseIntent accepts a record only when its first line is exactly this text.
constexpr std::string_view kHeading = "Vantrel intent record 1";
constexpr std::string_view kEnd = "end";
// readIntent reads at most 64 << 10 = 65536 bytes of a record.
constexpr std::size_t kRecordLimit = 64u << 10;

// Uses lstat semantics: a link counts as present even when it leads nowhere.
bool present(int dir, const std::string& name)
{
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Splits on every '|'. For example "change|A|B|1" gives four fields, "note|k|" gives three with
// the last empty, and an empty line gives one empty field.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto bar = line.find('|');
        parts.push_back(line.substr(0, bar));
        if (bar == std::string_view::npos)
            return parts;
        line.remove_prefix(bar + 1);
    }
}

// A '|' or line end in a stored value would split or break its line when read back, so
// commitIntent refuses such names.
bool plainName(std::string_view name) { return name.find_first_of("|\r\n") == std::string_view::npos; }

// An entry already gone, or one removed between the check and the unlink (ENOENT), is no failure,
// so every caller can repeat this step.
void removeIfThere(int dir, const std::string& name, std::string_view shown)
{
    if (!present(dir, name))
        return;
    if (mutations::unlinkAt(dir, name.c_str(), 0) != 0 && errno != ENOENT)
        throw DosError::fromHost(errno, std::string(shown) + "\\" + name);
}

// Puts the kept file back in its entry's place. Both names may be links to
// one file (nothing was renamed over the entry yet): rename then does
// nothing, and the kept name is only removed.
void putKeptBack(int dir, const IntentChange& change, std::string_view shown)
{
    const std::string kept = keptName(change.target);
    if (!present(dir, kept))
        return;
    // When both names are links to one file, POSIX rename succeeds without doing anything, so the
    // removal below is what clears the kept name.
    if (mutations::renameAt(dir, kept.c_str(), dir, change.target.c_str(), 0) != 0)
        throw DosError::fromHost(errno, std::string(shown) + "\\" + change.target);
    removeIfThere(dir, kept, shown);
}

} // namespace

// Returns the first pair with this key; a missing key and an empty value both give an empty
// string.
std::string IntentRecord::note(std::string_view key) const
{
    for (const auto& [k, value] : notes) {
        if (k == key)
            return value;
    }
    return {};
}

// For example "CONFIG.SYS" is kept as ".CONFIG.SYS.vtold".
std::string keptName(std::string_view target) { return "." + std::string(target) + ".vtold"; }

std::string intentText(const IntentRecord& record)
{
    std::string text = std::string(kHeading) + "\r\n";
    for (const auto& [key, value] : record.notes)
        text += "note|" + key + "|" + value + "\r\n";
    for (const auto& change : record.changes)
        text += "change|" + change.target + "|" + change.fresh + "|" + (change.existed ? "1" : "0") + "\r\n";
    return text + std::string(kEnd) + "\r\n";
}

std::optional<IntentRecord> parseIntent(std::string_view text)
{
    IntentRecord record;
    bool headed = false;
    bool ended = false;
    // Each line must end in CRLF. A last line without one, or any text after "end", makes the
    // record count as not whole.
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        if (end == std::string_view::npos || ended)
            return std::nullopt;
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        if (!headed) {
            if (line != kHeading)
                return std::nullopt;
            headed = true;
            continue;
        }
        if (line == kEnd) {
            ended = true;
            continue;
        }
        const auto parts = fields(line);
        // A note needs exactly three fields, so a value holding '|' is refused. A change needs
        // four fields, a single-component target, an empty or single-component pending name, and
        // "0" or "1".
        if (parts.front() == "note" && parts.size() == 3 && !parts[1].empty()) {
            record.notes.emplace_back(parts[1], parts[2]);
        } else if (parts.front() == "change" && parts.size() == 4 && isSingleComponent(parts[1])
                   && (parts[2].empty() || isSingleComponent(parts[2])) && (parts[3] == "0" || parts[3] == "1")) {
            record.changes.push_back({std::string(parts[1]), std::string(parts[2]), parts[3] == "1"});
        } else {
            return std::nullopt;
        }
    }
    // Without "end" the write was cut short, and the record is refused.
    if (!ended)
        return std::nullopt;
    return record;
}

void commitIntent(int dir, std::string_view recordName, IntentRecord record, std::string_view shown)
{
    // All checks run before anything on disk changes, so a failure here leaves the folder
    // untouched.
    for (const auto& [key, value] : record.notes) {
        if (key.empty() || !plainName(key) || !plainName(value))
            throw DosError(dos_errors::BadFileName, std::string(shown) + ": " + key);
    }
    for (auto& change : record.changes) {
        if (!isSingleComponent(change.target) || !plainName(change.target) || !plainName(change.fresh))
            throw DosError(dos_errors::BadFileName, std::string(shown) + "\\" + change.target);
        // Any existed value the caller set is overwritten by what is on disk now.
        change.existed = present(dir, change.target);
        // A kept name left by an earlier start that did not finish is no
        // file of this change.
        removeIfThere(dir, keptName(change.target), shown);
    }
    {
        // The inner scope ends the NewFile as soon as the record is committed.
        NewFile file(dir, std::string(recordName), std::string(shown) + "\\" + std::string(recordName));
        file.write(intentText(record));
        file.commit(true);
    }
    // From here on the record stands: a crash is finished by the next start.
    try {
        for (const auto& change : record.changes) {
            // The old file stays reachable until the new one is in place,
            // so that a failure can still put it back; a file system that
            // takes no links only loses that way back.
            if (change.existed) {
                const std::string kept = keptName(change.target);
                mutations::linkAt(dir, change.target.c_str(), dir, kept.c_str(), 0);
            }
        }
        // The renames run only after every old entry has a kept name, so rollBack can restore any
        // entry touched so far.
        for (const auto& change : record.changes) {
            if (change.fresh.empty()) {
                removeIfThere(dir, change.target, shown);
            } else if (mutations::renameAt(dir, change.fresh.c_str(), dir, change.target.c_str(), 0) != 0) {
                throw DosError::fromHost(errno, std::string(shown) + "\\" + change.target);
            }
        }
        syncFolder(dir, shown);
    } catch (const DosError&) {
        try {
            rollBack(dir, recordName, record, shown);
        } catch (const DosError&) {
            // The record stays; the next start tries again.
        }
        throw;
    }
    // The record goes before the kept names. A crash in between leaves stray kept names, which the
    // next commitIntent for that target removes.
    removeIfThere(dir, std::string(recordName), shown);
    for (const auto& change : record.changes) {
        if (change.existed)
            removeIfThere(dir, keptName(change.target), shown);
    }
    syncFolder(dir, shown);
}

std::optional<IntentRecord> readIntent(int dir, std::string_view recordName, std::string_view shown)
{
    const std::string where = std::string(shown) + "\\" + std::string(recordName);
    // O_NONBLOCK keeps the open of a FIFO from waiting; the check below refuses it, and the flag
    // is cleared before reading.
    const UniqueFd fd(openEntry(dir, recordName, O_RDONLY | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            return std::nullopt;
        throw DosError::fromHost(errno, where);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw DosError(dos_errors::PathFileAccessError, where + " is no plain file");
    ::fcntl(fd.get(), F_SETFL, O_RDONLY);
    auto record = parseIntent(readWhole(fd.get(), kRecordLimit, where));
    if (!record)
        throw DosError(dos_errors::PathFileAccessError, where + " is damaged");
    return record;
}

// A pending file that is absent is taken as already renamed, so running this again after an
// interruption skips it.
void rollForward(int dir, std::string_view recordName, const IntentRecord& record, std::string_view shown)
{
    for (const auto& change : record.changes) {
        if (change.fresh.empty()) {
            removeIfThere(dir, change.target, shown);
        } else if (present(dir, change.fresh)
                   && mutations::renameAt(dir, change.fresh.c_str(), dir, change.target.c_str(), 0) != 0) {
            throw DosError::fromHost(errno, std::string(shown) + "\\" + change.target);
        }
    }
    syncFolder(dir, shown);
    removeIfThere(dir, std::string(recordName), shown);
    // Kept names are removed for every change, not only those marked existed.
    for (const auto& change : record.changes)
        removeIfThere(dir, keptName(change.target), shown);
    syncFolder(dir, shown);
}

void rollBack(int dir, std::string_view recordName, const IntentRecord& record, std::string_view shown)
{
    // Walks backwards so the later changes are undone first.
    for (auto change = record.changes.rbegin(); change != record.changes.rend(); ++change) {
        // With no kept file, an entry that was not there before and whose pending file is gone
        // must have received that file, so the entry is removed.
        if (present(dir, keptName(change->target))) {
            putKeptBack(dir, *change, shown);
        } else if (!change->existed && !change->fresh.empty() && !present(dir, change->fresh)) {
            // The new file was renamed into an entry that was not there.
            removeIfThere(dir, change->target, shown);
        }
        if (!change->fresh.empty())
            removeIfThere(dir, change->fresh, shown);
    }
    syncFolder(dir, shown);
    removeIfThere(dir, std::string(recordName), shown);
    syncFolder(dir, shown);
}

} // namespace vantrel::platform
