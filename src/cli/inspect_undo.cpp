// list, show, verify and diff of the undo point.
#include "catalogue/slot_commit.h"
#include "cli/inspect_commands.h"
#include "cli/inspect_text.h"
#include "platform/beneath.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "restore/entry_moves.h"
#include "restore/restore_record.h"
#include "restore/undo_process.h"
#include "services/program_services.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::cli {

namespace {

using Json = nlohmann::ordered_json;
using Way = restore::RecordedFile::Way;

// Indents by two spaces and leaves ensure_ascii off, so non-ASCII text stays UTF-8. Invalid UTF-8
// in names read from files is replaced instead of making dump throw.
void printJson(CommandContext& ctx, const Json& document)
{
    ctx.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

// The undo point as the program folder holds it, opened.
struct OpenPoint {
    platform::UniqueFd programFolder;
    // Set only when both the program folder and the undo folder opened. Code that reads a kept
    // file uses it only after record is set.
    std::optional<restore::RecordFolder> folder;
    // Empty both when there is no undo point and when reading it threw; fault tells the two cases
    // apart.
    std::optional<restore::RestoreRecord> record;
    std::optional<std::time_t> done; // when its index was last written: the restore's hand-off
    std::string fault;               // set when it is there but cannot be read
};

// Opening the program folder, opening the record folder and reading the record can each throw
// DosError. One catch turns them all into fault with an empty record, so callers test only record.
OpenPoint openPoint(CommandContext& ctx)
{
    OpenPoint point;
    try {
        point.programFolder = catalogue::openProgramFolder(ctx.services);
        point.folder.emplace(point.programFolder.get(), ctx.services.programDirectory, restore::kUndoFolder);
        point.record = point.folder->read();
    } catch (const platform::DosError& e) {
        point.fault = e.what();
        return point;
    }
    // The index is stat'ed without following a symlink, and only for a record that was read. A
    // failed stat leaves done empty, which the outputs show as "unknown" or null.
    struct stat st {};
    if (point.record
        && ::fstatat(point.folder->descriptor(), std::string(restore::kRecordIndex).c_str(), &st, AT_SYMLINK_NOFOLLOW)
               == 0)
        point.done = st.st_mtime;
    return point;
}

// Slot 0 marks a record of an undo, not of a configuration, so the slot is given as null.
Json undoesJson(const restore::RestoreRecord& record)
{
    return {{"slot", record.slotNumber == 0 ? Json(nullptr) : Json(record.slotNumber)},
            {"description", record.description}};
}

// "the restore of configuration 3 (Good)", or of an undo.
std::string undoesText(const restore::RestoreRecord& record)
{
    if (record.slotNumber == 0)
        return "the undo of the restore of " + printable(record.description);
    return "the restore of configuration " + std::to_string(record.slotNumber) + " (" + printable(record.description)
         + ")";
}

// The verb the undo applies to the entry. A Held entry with no staged copy has nothing to put
// back, so it reads "removed". Every way not named here reads "put back".
std::string actionOf(const restore::RecordedFile& file)
{
    switch (file.way) {
    case Way::NewFolder: return "made";
    case Way::Remove: return "removed";
    case Way::Held: return file.staged.empty() ? "removed" : "put back";
    default: return "put back";
    }
}

// Only Held entries are marked as waiting for the next start, both in the JSON field and in the
// text line.
bool atNextStart(const restore::RecordedFile& file) { return file.way == Way::Held; }

// Folders an undo makes or removes; a removal may stand for either.
bool isFolder(const restore::RecordedFile& file, const CommandContext& ctx)
{
    if (file.way == Way::NewFolder)
        return true;
    if (file.way != Way::Remove)
        return false;
    // folder starts false, so a Remove whose target cannot be looked up is shown as a file. The
    // target is looked up on the machine as it stands now.
    bool folder = false;
    platform::passOverDosError([&] {
        const auto place = restore::placeEntry(ctx.machine, file.target);
        folder = S_ISDIR(restore::entryStat(place).st_mode);
    });
    return folder;
}

// The kept file of a Direct or Held entry: its own name in the point.
std::string keptOf(const restore::UndoPlan& plan, const restore::RecordedFile& file)
{
    // Searches the staging pairs in order by staged name. An empty result means the entry has no
    // kept copy, and diffUndoPoint then treats it as made or removed.
    for (const auto& [kept, staged] : plan.staging) {
        if (staged == file.staged)
            return kept;
    }
    return {};
}

struct Side {
    std::uint64_t size = 0;
    std::time_t modified = 0;
    // Empty when the attributes could not be read. Such a side never counts as having the same
    // attributes.
    std::optional<unsigned> attributes;
    std::string bytes; // up to kTextLimit + 1, for --content
};

Json sideJson(const Side& side)
{
    return {{"size", side.size},
            {"modified", isoTime(side.modified)},
            {"attributes", side.attributes ? Json(attributeNames(*side.attributes)) : Json(nullptr)}};
}

// Reads in 64 KiB chunks and retries a read that a signal interrupted. It returns as soon as the
// total passes limit, so an over-long file comes back with more than limit bytes (at most limit
// plus one chunk). A read error gives nothing. With SIZE_MAX the length test never fires and the
// whole file is read.
std::optional<std::string> readAll(int fd, std::size_t limit)
{
    std::string bytes;
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
        if (bytes.size() > limit)
            return bytes;
    }
}

// Whether two open files hold the same bytes.
std::optional<bool> sameBytes(int a, int b)
{
    // Each round reads a chunk from a, then exactly as many bytes from b, looping because a read
    // may return fewer. If b ends first it is shorter, so the result is false. Both descriptors
    // are left advanced.
    std::string left(1 << 16, '\0');
    std::string right(1 << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(a, left.data(), left.size());
        if (got < 0)
            return std::nullopt;
        std::size_t have = 0;
        while (have < static_cast<std::size_t>(got)) {
            const ssize_t more = ::read(b, right.data() + have, static_cast<std::size_t>(got) - have);
            if (more < 0)
                return std::nullopt;
            if (more == 0)
                return false;
            have += static_cast<std::size_t>(more);
        }
        if (left.compare(0, have, right, 0, have) != 0)
            return false;
        // a is at its end, so the files are equal only if b has no byte left. If a holds 3 bytes
        // and b holds 4, the first round matches 3 bytes, then a reads 0 and b still yields a
        // byte, so false.
        if (got == 0) {
            char extra = 0;
            const ssize_t beyond = ::read(b, &extra, 1);
            return beyond == 0;
        }
    }
}

// Size and time come from fstat on the descriptor already open, so they describe the same file
// whose bytes are compared. bytes is left empty.
std::optional<Side> sideOf(int fd, std::optional<unsigned> attributes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Side {static_cast<std::uint64_t>(st.st_size), st.st_mtime, attributes, {}};
}

// An empty fault means the point is absent, and a fixed message is printed. Otherwise the fault
// text is printed escaped. Both cases return kExitFault.
int noPoint(CommandContext& ctx, const OpenPoint& point)
{
    ctx.err << (point.fault.empty() ? std::string("vantrel: there is no undo point: no restore to undo")
                                    : printable(point.fault))
            << '\n';
    return kExitFault;
}

} // namespace

// With json the entry goes into the caller's document under "undoPoint", so document must not be
// null then, and nothing is printed. The file count comes from planUndo's record.
void listUndoPoint(CommandContext& ctx, bool json, nlohmann::ordered_json* document)
{
    const OpenPoint point = openPoint(ctx);
    if (json) {
        if (!point.record) {
            (*document)["undoPoint"] = nullptr;
            return;
        }
        (*document)["undoPoint"] = {{"undoes", undoesJson(*point.record)},
                                    {"done", point.done ? Json(isoTime(*point.done)) : Json(nullptr)},
                                    {"files", restore::planUndo(*point.record).record.files.size()}};
        return;
    }
    if (!point.record) {
        ctx.out << "undo  " << (point.fault.empty() ? "none" : "damaged") << '\n';
        return;
    }
    std::string when = "unknown";
    if (point.done) {
        const std::string time = isoTime(*point.done);
        // Cuts the ISO time down to date and minutes: "1997-09-08T14:30:00+02:00" becomes
        // "1997-09-08 14:30".
        when = time.substr(0, 10) + " " + time.substr(11, 5);
    }
    ctx.out << "undo  " << undoesText(*point.record) << ", done " << when << '\n';
}

// isFolder looks at the machine for each Remove entry, so the output depends on the disk as it
// stands as well as on the record.
int showUndoPoint(CommandContext& ctx, bool json)
{
    const OpenPoint point = openPoint(ctx);
    if (!point.record)
        return noPoint(ctx, point);
    const restore::UndoPlan plan = restore::planUndo(*point.record);
    if (json) {
        Json files = Json::array();
        for (const auto& file : plan.record.files) {
            files.push_back({{"path", file.target},
                             {"action", actionOf(file)},
                             {"kind", isFolder(file, ctx) ? "folder" : "file"},
                             {"atNextStart", atNextStart(file)},
                             {"item", file.item == 0 ? Json(nullptr) : Json(file.item)}});
        }
        printJson(ctx, {{"undoPoint", true},
                        {"undoes", undoesJson(*point.record)},
                        {"done", point.done ? Json(isoTime(*point.done)) : Json(nullptr)},
                        {"windowsDirectory", point.record->windowsDirectory},
                        {"files", files}});
        return kExitDone;
    }
    ctx.out << "Undo point: " << undoesText(*point.record) << '\n';
    ctx.out << "Done: " << (point.done ? isoTime(*point.done) : std::string("unknown")) << '\n';
    ctx.out << "Windows directory: " << printable(point.record->windowsDirectory) << '\n';
    ctx.out << "An undo:" << (plan.record.files.empty() ? " changes no file" : "") << '\n';
    for (const auto& file : plan.record.files) {
        std::string action = actionOf(file);
        if (isFolder(file, ctx))
            action = "folder " + action;
        if (atNextStart(file))
            action += " at the next start";
        // The action is padded to 28 terminal columns so the paths line up. The target comes from
        // the record, so it is escaped.
        ctx.out << "  " << paddedToWidth(action, 28) << printable(file.target) << '\n';
    }
    return kExitDone;
}

// Opens each kept file named in the plan's staging, checks that it is a plain file and reads it to
// the end. O_NONBLOCK keeps the open of a FIFO in its place from hanging. Each failure adds a
// fault and each success counts as kept; a missing point is itself one fault.
int verifyUndoPoint(CommandContext& ctx, bool json)
{
    std::vector<std::string> faults;
    const OpenPoint point = openPoint(ctx);
    std::size_t kept = 0;
    if (!point.record) {
        faults.push_back(point.fault.empty() ? "there is no undo point: no restore to undo" : point.fault);
    } else {
        for (const auto& [name, staged] : restore::planUndo(*point.record).staging) {
            const platform::UniqueFd file(platform::openEntry(point.folder->descriptor(), name, O_RDONLY | O_NONBLOCK));
            struct stat st {};
            if (!file)
                faults.push_back(point.folder->shownEntry(name)
                                 + (errno == ENOENT ? " is missing" : " cannot be read"));
            else if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
                faults.push_back(point.folder->shownEntry(name) + " is no plain file");
            else if (!readAll(file.get(), SIZE_MAX))
                faults.push_back(point.folder->shownEntry(name) + " cannot be read");
            else
                ++kept;
        }
    }
    if (json) {
        printJson(ctx, {{"undoPoint", true}, {"whole", faults.empty()}, {"faults", faults}});
        return faults.empty() ? kExitDone : kExitFault;
    }
    for (const auto& fault : faults)
        ctx.err << printable(fault) << '\n';
    if (!faults.empty())
        return kExitFault;
    // Reached only with no faults, and that means record, and so folder, are set.
    ctx.out << point.folder->shown() << ": " << kept << " kept files read whole\n";
    ctx.out << "The undo point is whole\n";
    return kExitDone;
}

// Gives each entry of the planned undo one status: refused, same, absent, present, missing,
// unreadable or changed. It returns kExitDone whatever the statuses are, and reports through
// verdict whether anything differs.
int diffUndoPoint(CommandContext& ctx, bool json, bool content, DiffVerdict* verdict)
{
    const OpenPoint point = openPoint(ctx);
    if (!point.record)
        return noPoint(ctx, point);
    const restore::UndoPlan plan = restore::planUndo(*point.record);
    struct Result {
        const restore::RecordedFile* file;
        std::string status;
        std::string reason;
        std::optional<Side> kept;
        std::optional<Side> current;
        std::optional<std::string> diff;
        bool text = false;
    };
    std::vector<Result> results;
    for (const auto& file : plan.record.files) {
        Result result {&file, {}, {}, {}, {}, {}, false};
        // A target that is not a drive path, or that leads off its drive, is not looked at at all.
        if (!platform::isDrivePath(ctx.machine, file.target) || !platform::staysOnItsDrive(ctx.machine, file.target)) {
            result.status = "refused";
            result.reason = "leads outside its drive";
            results.push_back(std::move(result));
            continue;
        }
        struct stat there {};
        bool present = false;
        // there stays zeroed unless the lookup completes, so present is then false.
        platform::passOverDosError([&] {
            there = restore::entryStat(restore::placeEntry(ctx.machine, file.target));
            present = there.st_mode != 0;
        });
        const std::string keptName = keptOf(plan, file);
        if (keptName.empty()) {
            // A file or folder the undo makes or removes: whether it stands.
            const bool wanted = file.way == Way::NewFolder;
            // For an entry with no kept copy, wanted is presence for NewFolder and absence for
            // every other way. A Remove whose target still stands gives "present", and a NewFolder
            // that does not stand gives "missing".
            result.status = present == wanted ? (present ? "same" : "absent") : (present ? "present" : "missing");
            results.push_back(std::move(result));
            continue;
        }
        const platform::UniqueFd kept(platform::openEntry(point.folder->descriptor(), keptName, O_RDONLY | O_NONBLOCK));
        if (!kept) {
            result.status = "unreadable";
            result.reason = point.folder->shownEntry(keptName) + " cannot be read";
            results.push_back(std::move(result));
            continue;
        }
        std::optional<unsigned> keptAttributes;
        platform::passOverDosError([&] {
            // Masked to the read-only, hidden and system bits. keptAttributes stays empty unless
            // the read completes.
            keptAttributes
                = platform::readDescriptorAttributes(kept.get(), keptName, point.folder->shownEntry(keptName))
                & kComparedAttributes;
        });
        result.kept = sideOf(kept.get(), keptAttributes);
        platform::UniqueFd machine;
        try {
            machine = ctx.services.files.openForReading(file.target);
        } catch (const platform::DosError& error) {
            // File or path not found gives "missing" with no reason. Any other DOS error gives
            // "unreadable" with its description.
            result.status = error.number() == platform::dos_errors::FileNotFound
                                 || error.number() == platform::dos_errors::PathNotFound
                              ? "missing"
                              : "unreadable";
            if (result.status == "unreadable")
                result.reason = std::string(error.description());
            results.push_back(std::move(result));
            continue;
        }
        std::optional<unsigned> attributes;
        platform::passOverDosError(
            [&] { attributes = ctx.services.files.attributes(file.target) & kComparedAttributes; });
        result.current = sideOf(machine.get(), attributes);
        const auto same = sameBytes(kept.get(), machine.get());
        // A read error while comparing, or a failed fstat on either side, makes the whole entry
        // unreadable.
        if (!same || !result.kept || !result.current) {
            result.status = "unreadable";
            result.reason = "the files cannot be read";
            results.push_back(std::move(result));
            continue;
        }
        // Identical bytes still give "changed" when the attributes differ or either set could not
        // be read.
        const bool attributesSame = attributes && keptAttributes && *attributes == *keptAttributes;
        result.status = *same && attributesSame ? "same" : "changed";
        // Contents are read only when the bytes differ, and only after both descriptors seek back
        // to the start, since sameBytes left them advanced. readAll may return more than
        // kTextLimit bytes, so the size test rejects over-long files before the text test runs.
        if (content && !*same && ::lseek(kept.get(), 0, SEEK_SET) == 0 && ::lseek(machine.get(), 0, SEEK_SET) == 0) {
            const auto before = readAll(kept.get(), kTextLimit);
            const auto now = readAll(machine.get(), kTextLimit);
            result.text = before && now && before->size() <= kTextLimit && now->size() <= kTextLimit
                       && looksLikeText(*before) && looksLikeText(*now);
            if (result.text)
                result.diff = unifiedDiff(textForDiff(*before), textForDiff(*now), file.target + " (undo point)",
                                          file.target + " (machine)");
        }
        results.push_back(std::move(result));
    }
    // The first refused or unreadable entry sets NotCompared and stops the scan, overriding a
    // Differs set earlier. Otherwise any status besides same or absent gives Differs. So [same,
    // present] gives Differs, and [present, unreadable] gives NotCompared.
    if (verdict != nullptr) {
        *verdict = DiffVerdict::Same;
        for (const auto& result : results) {
            if (result.status == "refused" || result.status == "unreadable") {
                *verdict = DiffVerdict::NotCompared;
                break;
            }
            if (result.status != "same" && result.status != "absent")
                *verdict = DiffVerdict::Differs;
        }
    }
    if (json) {
        Json files = Json::array();
        for (const auto& result : results) {
            Json entry = {{"path", result.file->target}, {"action", actionOf(*result.file)}, {"status", result.status}};
            if (!result.reason.empty())
                entry["reason"] = result.reason;
            if (result.kept)
                entry["kept"] = sideJson(*result.kept);
            if (result.current)
                entry["current"] = sideJson(*result.current);
            // text and diff appear only for a changed entry whose diff was made. They are absent
            // when the versions were not text or diff could not be run.
            if (content && result.status == "changed" && result.diff) {
                entry["text"] = result.text;
                entry["diff"] = *result.diff;
            }
            files.push_back(std::move(entry));
        }
        printJson(ctx, {{"undoPoint", true}, {"files", files}});
        return kExitDone;
    }
    if (results.empty())
        ctx.out << "The undo point holds no files to compare\n";
    for (const auto& result : results) {
        std::string line = paddedToWidth(result.status, 16) + printable(result.file->target);
        // A changed entry always has kept and current sides, because "changed" is set only after
        // both sideOf calls succeeded.
        if (result.status == "changed")
            line += "  (kept " + std::to_string(result.kept->size) + " bytes, " + isoTime(result.kept->modified)
                  + "; now " + std::to_string(result.current->size) + " bytes, " + isoTime(result.current->modified)
                  + ")";
        else if (!result.reason.empty())
            line += "  (" + printable(result.reason) + ")";
        ctx.out << line << '\n';
        if (!content || !result.diff)
            continue;
        const std::string& diff = *result.diff;
        // The diff is printed line by line through printable, so file contents cannot send control
        // bytes to the terminal. A trailing newline adds no empty line, because start then reaches
        // the size and the loop ends.
        for (std::size_t start = 0; start < diff.size();) {
            const auto end = diff.find('\n', start);
            const auto stop = end == std::string::npos ? diff.size() : end;
            ctx.out << printable(std::string_view(diff).substr(start, stop - start)) << '\n';
            start = stop + 1;
        }
    }
    return kExitDone;
}

} // namespace vantrel::cli
