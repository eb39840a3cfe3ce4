/*
 * The commands that only look: list, show, verify and diff. Each loads a slot's manifest through
 * loadConfiguration and opens the program folder's files through openProgramFile, which turns DOS
 * errors into short fault texts; archives are read in memory through ArchiveReader. list and show
 * print what the catalogue and manifest hold. verify reads every archive entry to its end and
 * checks that each staged file is packed. diff compares each staged file byte by byte with the
 * machine's file and sets a verdict. With json, each command writes one document, keys in the
 * order they were added.
 */
#include "cli/inspect_commands.h"

#include "catalogue/catalogue.h"
#include "catalogue/manifest.h"
#include "cli/inspect_archive.h"
#include "cli/inspect_configuration.h"
#include "cli/inspect_text.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "restore/archive_contents.h"
#include "services/program_services.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <iomanip>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::cli {

// inspect_undo.cpp: the undo point's line of `list`, or its part of the
// JSON document.
void listUndoPoint(CommandContext& ctx, bool json, nlohmann::ordered_json* document);

namespace {

// Keys in the order they are written: the slot or file first.
using Json = nlohmann::ordered_json;

// Indented by two spaces; the replace handler keeps the dump from throwing on bytes that are not
// UTF-8.
void printJson(CommandContext& ctx, const Json& document)
{
    // Names from files and archives need not be UTF-8: such bytes become U+FFFD.
    ctx.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A path of the manifest for json: null for "None" (not saved).
Json manifestPath(const std::string& path) { return path == catalogue::kNotSaved ? Json(nullptr) : Json(path); }

// The same for a plain line.
std::string shownPath(const std::string& path)
{
    // "none" for a path not saved, "unknown" for an empty one; any other path is made printable.
    if (path == catalogue::kNotSaved)
        return "none";
    if (path.empty())
        return "unknown";
    return printable(path);
}

// Pads with spaces and never cuts: "12" at width 6 gives "12    ", while a longer text stays whole
// and pushes the next column along.
std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

// A file of the program directory opened for reading, beneath its drive:
// nothing, with `fault` set, when it is missing, no plain file or leads
// off the drive through a link.
platform::UniqueFd openProgramFile(CommandContext& ctx, const std::string& name, std::string& fault)
{
    try {
        return ctx.services.files.openForReading(programFile(ctx, name));
    } catch (const platform::DosError& error) {
        // Both "not found" errors read as a missing file, and a path access error as something
        // that is no plain file; any other error keeps its own description.
        if (error.number() == platform::dos_errors::FileNotFound
            || error.number() == platform::dos_errors::PathNotFound)
            fault = "is missing";
        else if (error.number() == platform::dos_errors::PathFileAccessError)
            fault = "is no plain file";
        else
            fault = "cannot be read: " + std::string(error.description());
        return {};
    }
}

// When configuration `number` was saved: the time its manifest was
// written, taken when it falls on the day the settings file gives the
// slot (or that day is unknown); a manifest copied or touched since tells
// nothing.
std::optional<std::time_t> savedAt(CommandContext& ctx, int number, const std::optional<std::string>& day)
{
    // Example: with day "1997-09-08", a manifest written at 14:30 that day gives its time; one
    // touched on another day gives nothing, since its time no longer tells when the save ran.
    std::string fault;
    const platform::UniqueFd manifest
        = openProgramFile(ctx, catalogue::configurationFile(number, catalogue::kManifestSuffix), fault);
    struct stat written {};
    // A missing manifest, or one whose status cannot be read, gives no time.
    if (!manifest || ::fstat(manifest.get(), &written) != 0)
        return std::nullopt;
    if (day && !isoTime(written.st_mtime).starts_with(*day))
        return std::nullopt;
    return written.st_mtime;
}

bool programFilePresent(CommandContext& ctx, const std::string& name)
{
    std::string fault;
    // The fault text is dropped: a file that exists but cannot be opened counts as absent.
    return static_cast<bool>(openProgramFile(ctx, name, fault));
}

std::unique_ptr<ArchiveReader> openArchive(CommandContext& ctx, const std::string& name, std::string& fault)
{
    platform::UniqueFd file = openProgramFile(ctx, name, fault);
    // Whichever step fails, opening the file or reading it as a zip, its fault lands in the same
    // string.
    return file ? ArchiveReader::open(std::move(file), fault) : nullptr;
}

// How a staged file is named where it is missing: an item by its caption,
// the bookmark file and a user file by their path (as the restore does).
std::string shownName(const StagedFile& file)
{
    // The bookmark file is an item, yet it is named by its path, like the user files.
    return file.kind == StagedFile::Kind::Item && file.item != catalogue::kBookmarkItem ? file.caption : file.path;
}

// Every entry of an archive read to its end; a line per entry that is not
// whole.
void readEveryEntry(const ArchiveReader& archive, const std::string& name, std::vector<std::string>& faults)
{
    // Entries are read with no sink, only to test them; a bad entry does not stop the ones after
    // it.
    for (std::size_t i = 0; i < archive.entries().size(); ++i) {
        const auto read = archive.read(i);
        if (read.fault)
            faults.push_back(name + ": " + printable(archive.entries()[i].name) + ": " + *read.fault);
    }
}

int reportFault(CommandContext& ctx, const std::string& fault)
{
    // The fault is made printable, as it may hold names taken from files and archives.
    ctx.err << printable(fault) << '\n';
    return kExitFault;
}

// The machine's side of a compared file.
struct MachineFile {
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::optional<unsigned> attributes; // unset when they cannot be read
};

std::string attributeText(std::optional<unsigned> attributes)
{
    if (!attributes)
        return "unknown";
    std::string text;
    for (const auto& name : attributeNames(*attributes))
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

Json sideJson(std::uint64_t size, std::optional<std::time_t> modified, std::optional<unsigned> attributes)
{
    return {{"size", size},
            {"modified", modified ? Json(isoTime(*modified)) : Json(nullptr)},
            {"attributes", attributes ? Json(attributeNames(*attributes)) : Json(nullptr)}};
}

std::string sideText(const char* which, std::uint64_t size, std::optional<std::time_t> modified)
{
    return std::string(which) + " " + std::to_string(size) + " bytes, " + (modified ? isoTime(*modified) : "no time");
}

struct Comparison {
    const StagedFile* file = nullptr;
    std::string status;
    std::string reason;
    std::optional<ArchiveReader::Entry> saved;
    std::optional<MachineFile> current;
    bool text = false;
    std::optional<std::string> diff; // with --content, for a changed text file
    bool contentSame = false;
    bool attributesSame = false;
};

// Reads up to `limit` bytes of an open file from where it stands; nothing
// when it cannot be read.
std::optional<std::string> readUpTo(int fd, std::size_t limit)
{
    // The buffer is made full size and cut back to what came; EINTR is retried and a read of 0
    // ends early. With limit 4 and 3 bytes left, the result is those 3 bytes.
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

Comparison compare(CommandContext& ctx, const ArchiveReader& archive, const std::string& archiveName,
                   const StagedFile& file, bool content)
{
    Comparison result;
    result.file = &file;
    // A staged file with no own name is never looked up and counts as not in the archive.
    const auto index = file.ownName.empty() ? std::nullopt : archive.fileNamed(file.ownName);
    if (!index) {
        result.status = "not in archive";
        return result;
    }
    result.saved = archive.entries()[*index];
    // The path comes from the manifest: only a file of the machine's own
    // drives is read.
    if (!platform::isDrivePath(ctx.machine, file.path)) {
        result.status = "refused";
        result.reason = "no path on this machine's drives";
        return result;
    }
    if (!platform::staysOnItsDrive(ctx.machine, file.path)) {
        result.status = "refused";
        result.reason = "leads outside its drive";
        return result;
    }
    // Opened beneath its drive: a link that leaves it is refused here too,
    // whatever changed since the look above.
    platform::UniqueFd machine;
    try {
        machine = ctx.services.files.openForReading(file.path);
    } catch (const platform::DosError& error) {
        // The open reports a link that leaves the drive as RenameAcrossDrives.
        if (error.number() == platform::dos_errors::RenameAcrossDrives) {
            result.status = "refused";
            result.reason = "leads outside its drive";
        } else if (error.number() == platform::dos_errors::FileNotFound
                   || error.number() == platform::dos_errors::PathNotFound
                   || error.number() == platform::dos_errors::PathFileAccessError) {
            result.status = "missing";
        } else {
            result.status = "unreadable";
            result.reason = std::string(error.description());
        }
        return result;
    }
    struct stat status {};
    if (::fstat(machine.get(), &status) != 0) {
        result.status = "unreadable";
        result.reason = "the machine's file cannot be opened";
        return result;
    }
    // The attributes are left unset here and read only after the contents are compared.
    result.current = MachineFile {static_cast<std::uint64_t>(status.st_size), status.st_mtime, std::nullopt};

    // Byte by byte, the whole entry read to its end so that its CRC is
    // checked whatever the comparison found.
    bool equal = true;
    std::string savedHead;
    bool machineFault = false;
    // While the two still agree, each chunk is held against the same count of bytes read next from
    // the machine's file; after a difference the machine's file is left alone, but the entry is
    // still read to its end.
    const auto read = archive.read(*index, [&](std::string_view chunk) {
        // Up to kTextLimit + 1 bytes are kept, one past the limit, so a saved text longer than the
        // limit can be told from one that just fits.
        if (content && savedHead.size() <= kTextLimit)
            savedHead.append(chunk.substr(0, kTextLimit + 1 - savedHead.size()));
        if (!equal)
            return;
        const auto ofFile = readUpTo(machine.get(), chunk.size());
        if (!ofFile)
            machineFault = true;
        if (!ofFile || *ofFile != chunk)
            equal = false;
    });
    if (read.fault) {
        result.status = "unreadable";
        result.reason = archiveName + ": " + *read.fault;
        return result;
    }
    // When all chunks agreed, one more byte is tried: any byte there means the machine's file is
    // longer. After a difference an empty text stands in, so no further read is made.
    const auto beyond = equal ? readUpTo(machine.get(), 1) : std::optional<std::string>("");
    if (machineFault || !beyond) {
        result.status = "unreadable";
        result.reason = "the machine's file cannot be read";
        return result;
    }
    if (equal)
        equal = beyond->empty();
    // A file whose bytes came back without its hidden or system attribute
    // is not the file that was saved.
    platform::passOverDosError(
        [&] { result.current->attributes = ctx.services.files.attributes(file.path) & kComparedAttributes; });
    result.contentSame = equal;
    result.attributesSame = result.current->attributes
                         && *result.current->attributes == (result.saved->dosAttributes & kComparedAttributes);
    // "same" needs both equal bytes and equal compared attributes.
    result.status = equal && result.attributesSame ? "same" : "changed";
    // Only with --content and different bytes is the text compared; a change of attributes alone
    // stops here.
    if (equal || !content)
        return result;

    // The machine's file is rewound to read its head from the start; a failed seek gives no head,
    // so no text diff is made.
    const auto currentHead
        = ::lseek(machine.get(), 0, SEEK_SET) == 0 ? readUpTo(machine.get(), kTextLimit + 1) : std::nullopt;
    // Both heads must look like text for a diff to be made.
    result.text = currentHead && looksLikeText(savedHead) && looksLikeText(*currentHead);
    if (result.text)
        result.diff = unifiedDiff(textForDiff(savedHead), textForDiff(*currentHead),
                                  file.path + " (" + archiveName + ")", file.path + " (machine)");
    return result;
}

} // namespace

int listSlots(CommandContext& ctx, bool json)
{
    const auto& slots = ctx.catalogue.data().slots;
    Json document = {{"slots", Json::array()}};
    if (!json)
        ctx.out << "Slot  Description           Saved             Archive  Favorites\n";
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const auto& slot = slots[i];
        // An archive counts as present only when it can be opened for reading, not merely when a
        // name exists.
        const bool archive = programFilePresent(ctx, archiveName(number));
        const bool favorites = programFilePresent(ctx, favoritesArchiveName(number));
        // A configuration saved without favorites has no favorites archive,
        // and that is not something missing.
        bool favoritesSaved = favorites;
        // Only a taken slot without a favorites archive needs its manifest: when that cannot be
        // loaded, favoritesSaved stays true and the archive shows as "missing".
        if (!favorites && !slot.isFree()) {
            const auto load = loadConfiguration(ctx, number);
            favoritesSaved = !load.configuration || savesFavorites(*load.configuration);
        }
        const auto date = isoDate(slot.dateText);
        // A free slot is never given a time.
        const auto saved = slot.isFree() ? std::nullopt : savedAt(ctx, number, date);
        if (json) {
            document["slots"].push_back(
                {{"slot", number},
                 {"free", slot.isFree()},
                 {"description", slot.isFree() ? Json(nullptr) : Json(slot.description)},
                 {"date", slot.isFree() ? Json(nullptr) : optionalText(date)},
                 {"saved", saved ? Json(isoTime(*saved)) : Json(nullptr)},
                 {"archive", {{"name", archiveName(number)}, {"present", archive}}},
                 {"favoritesArchive",
                  {{"name", favoritesArchiveName(number)}, {"saved", favoritesSaved}, {"present", favorites}}}});
            continue;
        }
        ctx.out << padded(std::to_string(number), 6);
        if (slot.isFree()) {
            ctx.out << "available\n";
            continue;
        }
        // "1997-09-08 14:30", or the day alone when the time is not known.
        std::string when = date.value_or("unknown");
        if (saved) {
            const std::string time = isoTime(*saved);
            // The first ten characters are the day and the five from position 11 the hour and
            // minute, dropping the seconds.
            when = time.substr(0, 10) + " " + time.substr(11, 5);
        }
        ctx.out << paddedToWidth(printable(slot.description), 22) << padded(when, 18)
                << padded(archive ? "present" : "missing", 9)
                << (favorites        ? "present"
                    : favoritesSaved ? "missing"
                                     : "not saved")
                << '\n';
    }
    // The undo point comes after the five slots; with json it joins the document before it is
    // printed.
    listUndoPoint(ctx, json, &document);
    if (json)
        printJson(ctx, document);
    return kExitDone;
}

int showConfiguration(CommandContext& ctx, int slot, bool json)
{
    const auto load = loadConfiguration(ctx, slot);
    // show prints nothing of a slot whose manifest cannot be loaded, only the fault.
    if (!load.configuration)
        return reportFault(ctx, load.fault);
    const auto& configuration = *load.configuration;
    const auto date = isoDate(configuration.dateText);

    // Each item with the file or folder it stands for.
    const auto itemFile = [&](const catalogue::ProtectedItem& item) -> std::string {
        // A Windows file is joined to the saved Windows directory; a kind not listed gives an
        // empty path, printed as "unknown".
        switch (item.kind) {
        case catalogue::ItemKind::WindowsFile: return configuration.windowsDirectory + std::string(item.saveSource);
        case catalogue::ItemKind::BootFile: return std::string(item.saveSource);
        case catalogue::ItemKind::BookmarkFile: return configuration.bookmarkFile;
        case catalogue::ItemKind::FavoritesFolder: return configuration.favoritesFolder;
        }
        return {};
    };

    if (json) {
        Json items = Json::array();
        for (const auto& item : catalogue::itemTable()) {
            // Item N's flag is values[N - 1]; any nonzero value means saved.
            const bool saved = configuration.values[static_cast<std::size_t>(item.number - 1)] != 0;
            items.push_back({{"number", item.number},
                             {"name", item.caption},
                             {"file", manifestPath(itemFile(item))},
                             {"saved", saved}});
        }
        printJson(ctx, {{"slot", slot},
                        {"description", configuration.description},
                        {"date", optionalText(date)},
                        {"windowsDirectory", configuration.windowsDirectory},
                        {"items", items},
                        {"favoritesFolder", manifestPath(configuration.favoritesFolder)},
                        {"bookmarkFile", manifestPath(configuration.bookmarkFile)},
                        {"userFiles", configuration.userFiles}});
        return kExitDone;
    }

    auto& out = ctx.out;
    out << "Configuration " << slot << ": " << printable(configuration.description) << '\n';
    out << "Date: " << date.value_or("unknown") << '\n';
    out << "Windows directory: " << printable(configuration.windowsDirectory) << '\n';
    out << "Items:\n";
    for (const auto& item : catalogue::itemTable()) {
        const bool saved = configuration.values[static_cast<std::size_t>(item.number - 1)] != 0;
        out << std::setw(4) << item.number << "  " << padded(std::string(item.caption), 34)
            << padded(saved ? "saved" : "not saved", 11) << shownPath(itemFile(item)) << '\n';
    }
    out << "Favorites folder: " << shownPath(configuration.favoritesFolder) << '\n';
    out << "Bookmark file: " << shownPath(configuration.bookmarkFile) << '\n';
    out << "User files:" << (configuration.userFiles.empty() ? " none" : "") << '\n';
    for (const auto& file : configuration.userFiles)
        out << "  " << printable(file) << '\n';
    return kExitDone;
}

int verifyConfiguration(CommandContext& ctx, int slot, bool json)
{
    std::vector<std::string> faults;
    std::vector<std::string> whole; // what was read, for the report
    const auto load = loadConfiguration(ctx, slot);
    const bool freeSlot = ctx.catalogue.data().slots.at(static_cast<std::size_t>(slot - 1)).isFree();
    // A manifest that cannot be loaded is a fault, yet for a taken slot the archive is still
    // tested when it is there.
    if (!load.configuration)
        faults.push_back(load.fault);

    if (!freeSlot) {
        const std::string name = archiveName(slot);
        const auto staged = load.configuration ? stagedFiles(*load.configuration) : std::vector<StagedFile> {};
        // A configuration of nothing, or of the favorites alone, has no
        // archive; one that is there is tested all the same.
        const bool needed = !staged.empty();
        // The archive is tested when the manifest calls for one, and also when it is there without
        // being needed.
        if (needed || programFilePresent(ctx, name)) {
            std::string fault;
            const auto archive = openArchive(ctx, name, fault);
            if (!archive) {
                faults.push_back(name + " " + fault);
            } else {
                // The count before the entries are read tells whether this archive added any
                // fault, and so whether it is reported whole.
                const std::size_t before = faults.size();
                readEveryEntry(*archive, name, faults);
                for (const auto& file : staged) {
                    // Each staged file must be found by its own name, as the restore's unzip -j
                    // would find it.
                    if (file.ownName.empty() || !archive->fileNamed(file.ownName))
                        faults.push_back(name + " lacks " + shownName(file));
                }
                if (faults.size() == before)
                    whole.push_back(name + ": " + std::to_string(archive->entries().size()) + " entries read whole");
            }
        }
        // The favorites archive is checked only when the manifest says the favorites were saved.
        if (load.configuration && savesFavorites(*load.configuration)) {
            const std::string favorites = favoritesArchiveName(slot);
            const std::string& folder = load.configuration->favoritesFolder;
            std::string fault;
            const auto archive = openArchive(ctx, favorites, fault);
            if (!archive) {
                faults.push_back(favorites + " " + fault);
            } else {
                const std::size_t before = faults.size();
                readEveryEntry(*archive, favorites, faults);
                // Uses the restore's reading of the directory, so a name that would land outside
                // the favorites folder is a fault.
                if (const auto outside = restore::entryOutside(archive->directory(), folder))
                    faults.push_back(favorites + " holds " + *outside + " outside " + folder);
                if (faults.size() == before)
                    whole.push_back(favorites + ": " + std::to_string(archive->entries().size())
                                    + " entries read whole");
            }
        }
    }

    if (json) {
        printJson(ctx, {{"slot", slot}, {"whole", faults.empty()}, {"faults", faults}});
        // With json the exit code still follows the faults: kExitFault when there is any.
        return faults.empty() ? kExitDone : kExitFault;
    }
    for (const auto& fault : faults)
        ctx.err << printable(fault) << '\n';
    // With any fault, no whole archives are reported and nothing goes to `out`.
    if (!faults.empty())
        return kExitFault;
    for (const auto& line : whole)
        ctx.out << line << '\n';
    ctx.out << "Configuration " << slot << " is whole\n";
    return kExitDone;
}

int diffConfiguration(CommandContext& ctx, int slot, bool json, bool content, DiffVerdict* verdict)
{
    const auto load = loadConfiguration(ctx, slot);
    if (!load.configuration)
        return reportFault(ctx, load.fault);
    const auto staged = stagedFiles(*load.configuration);
    std::vector<Comparison> results;
    const std::string name = archiveName(slot);
    // With no staged files the archive is never opened and the results stay empty, so the verdict
    // is Same.
    if (!staged.empty()) {
        std::string fault;
        const auto archive = openArchive(ctx, name, fault);
        if (!archive)
            return reportFault(ctx, name + " " + fault);
        for (const auto& file : staged)
            results.push_back(compare(ctx, *archive, name, file, content));
    }
    if (verdict != nullptr) {
        *verdict = DiffVerdict::Same;
        for (const auto& result : results) {
            // The first refused or unreadable file makes the verdict NotCompared and ends the
            // loop; any other status but "same" makes it Differs. [same, missing, refused] gives
            // NotCompared, [same, missing] gives Differs.
            if (result.status == "refused" || result.status == "unreadable") {
                *verdict = DiffVerdict::NotCompared;
                break;
            }
            if (result.status != "same")
                *verdict = DiffVerdict::Differs;
        }
    }

    if (json) {
        Json files = Json::array();
        for (const auto& result : results) {
            const StagedFile& file = *result.file;
            Json entry = {{"kind", file.kind == StagedFile::Kind::Item ? "item" : "user file"}};
            if (file.kind == StagedFile::Kind::Item) {
                entry["item"] = file.item;
                entry["name"] = file.caption;
            }
            entry["path"] = file.path;
            entry["status"] = result.status;
            if (!result.reason.empty())
                entry["reason"] = result.reason;
            if (result.saved)
                entry["saved"] = sideJson(result.saved->size, result.saved->modified,
                                          result.saved->dosAttributes & kComparedAttributes);
            if (result.current)
                entry["current"] = sideJson(result.current->size, result.current->modified, result.current->attributes);
            if (content && result.status == "changed" && !result.contentSame) {
                entry["text"] = result.text;
                if (result.diff)
                    entry["diff"] = *result.diff;
            }
            files.push_back(std::move(entry));
        }
        printJson(ctx, {{"slot", slot}, {"archive", name}, {"files", files}});
        // With json the exit code is kExitDone whatever was found; differences reach the caller
        // only through `verdict`.
        return kExitDone;
    }

    if (results.empty())
        ctx.out << "Configuration " << slot << " holds no files to compare\n";
    for (const auto& result : results) {
        std::string line = padded(result.status, 16) + printable(result.file->path);
        std::string detail;
        // Sizes and times are shown only when the bytes differ.
        if (result.status == "changed" && !result.contentSame)
            detail = sideText("saved", result.saved->size, result.saved->modified) + "; "
                   + sideText("now", result.current->size, result.current->modified);
        // A change of attributes is added after the sizes, or stands alone when the bytes are the
        // same.
        if (result.status == "changed" && !result.attributesSame)
            detail += std::string(detail.empty() ? "" : "; ")
                    + "attributes saved: " + attributeText(result.saved->dosAttributes & kComparedAttributes)
                    + "; now: " + attributeText(result.current->attributes);
        else if (result.status == "missing")
            detail = sideText("saved", result.saved->size, result.saved->modified);
        else if (!result.reason.empty())
            detail = printable(result.reason);
        if (!detail.empty())
            line += "  (" + detail + ")";
        ctx.out << line << '\n';
        // Text lines follow only for a changed file whose bytes differ, and only with --content.
        if (!content || result.status != "changed" || result.contentSame)
            continue;
        if (!result.text) {
            ctx.out << "  (not text: no content shown)\n";
        } else if (!result.diff) {
            ctx.out << "  (the texts could not be compared)\n";
        } else if (result.diff->empty()) {
            ctx.out << "  (the texts differ in their line ends only)\n";
        } else {
            // The diff is printed line by line, each line made printable on its own while its line
            // end stays a real newline.
            std::size_t start = 0;
            const std::string& diff = *result.diff;
            while (start < diff.size()) {
                const auto end = diff.find('\n', start);
                const auto stop = end == std::string::npos ? diff.size() : end;
                ctx.out << printable(std::string_view(diff).substr(start, stop - start)) << '\n';
                start = stop + 1;
            }
        }
    }
    return kExitDone;
}

} // namespace vantrel::cli
