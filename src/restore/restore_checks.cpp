/*
 * Checks a restore job against its archives before anything changes, and returns a message when
 * the restore must not go on. configurationArchiveRefusal reads the configuration archive's
 * directory, narrows `job` to what it holds, notes each file's DOS attributes and then test-reads
 * every chosen entry. checkFavoritesArchive makes sure the favorites archive writes only below the
 * favorites folder, on the machine's drive. Item numbers start at 1 and index job.values, where 0
 * means not chosen.
 */
#include "restore/restore_checks.h"

#include "catalogue/item_table.h"
#include "catalogue/manifest.h"
#include "catalogue/staging_names.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "services/program_services.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace vantrel::restore {

using catalogue::configurationFile;
using catalogue::kNotSaved;
using platform::passOverDosError;
using services::CR;
using services::MessageId;

namespace {

// Item number 1 is slot 0 of job.values.
std::size_t index(int number) { return static_cast<std::size_t>(number - 1); }

// The items whose staged copy the configuration archive carries.
bool stagedItem(int number) { return !catalogue::item(number).stagedPath.empty(); }

} // namespace

// A whole-archive job, or any user file, needs the archive outright. Otherwise only a chosen item
// with a staged copy needs it, or the chosen bookmark item with a known bookmark path.
bool needsStagedFiles(const RestoreJob& job)
{
    if (job.wholeArchive || !job.userFiles.empty())
        return true;
    for (const auto& item : catalogue::itemTable()) {
        if (job.values[index(item.number)] == 0)
            continue;
        if (stagedItem(item.number) || (item.number == catalogue::kBookmarkItem && knownPath(job.bookmarkFile)))
            return true;
    }
    return false;
}

bool knownPath(const std::string& path) { return !path.empty() && path != kNotSaved; }

// Drops the first character of the staged name. A name of one character or none gives an empty
// string, which configurationArchiveRefusal never counts as held.
std::string ownName(std::string_view path)
{
    const auto name = catalogue::stagedName(path);
    return name && name->size() > 1 ? name->substr(1) : std::string();
}

// For example {"a", "b"} gives "a", CR, "b"; no CR leads or trails.
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : std::string(1, CR)) + line;
    return text;
}

// The configuration archive must be a whole zip holding the staged copy of
// every file chosen; without a manifest the choice becomes what it holds.
std::optional<services::Message> configurationArchiveRefusal(services::ProgramServices& services, RestoreJob& job,
                                                             std::map<std::string, unsigned>& storedAttributes)
{
    const std::string archive = configurationFile(job.slotNumber, catalogue::kArchiveSuffix);
    std::optional<std::vector<ArchiveEntry>> entries;
    passOverDosError([&] { entries = readArchiveDirectory(services.files.openForReading(archive)); });
    // An archive that cannot be opened or whose directory cannot be read gives ArchiveNotUnpacked.
    if (!entries)
        return services::Message {MessageId::ArchiveNotUnpacked, {archive, ""}};
    // An archive of only folders and links holds no file to restore.
    if (std::none_of(entries->begin(), entries->end(), [](const ArchiveEntry& e) { return !e.folder && !e.link; }))
        return services::Message {MessageId::ArchiveEmpty, {archive}};
    for (const auto& entry : *entries) {
        if (!entry.folder && !entry.link)
            storedAttributes[lowerCase(entry.name.substr(entry.name.rfind('/') + 1))] = entry.dosAttributes;
    }

    std::vector<std::string> lacking;
    // Reports whether the archive holds `name`. Outside whole-archive mode a missing file is
    // listed for the message. In whole-archive mode it is only dropped from the job.
    const auto needs = [&](const std::string& name, const std::string& shown) {
        const bool held = !name.empty() && holdsFileNamed(*entries, name);
        if (!held && !job.wholeArchive)
            lacking.push_back(shown);
        return held;
    };
    for (const auto& item : catalogue::itemTable()) {
        // A reference, so clearing it narrows the job for the later checks and for the caller.
        int& value = job.values[index(item.number)];
        if (value == 0)
            continue;
        if (stagedItem(item.number)) {
            if (!needs(ownName(item.stagedPath), std::string(item.caption)))
                value = 0;
        } else if (item.number == catalogue::kBookmarkItem && knownPath(job.bookmarkFile)) {
            if (!needs(ownName(job.bookmarkFile), job.bookmarkFile))
                value = 0;
        }
    }
    std::vector<std::string> userFiles;
    for (const auto& file : job.userFiles) {
        if (needs(ownName(file), file))
            userFiles.push_back(file);
    }
    job.userFiles = std::move(userFiles);
    if (!lacking.empty())
        return services::Message {MessageId::ArchiveLacks, {archive, joinedLines(lacking)}};

    // A bookmark file named like an item shares the item's staged copy:
    // one of the two would come back with the other's content.
    if (job.values[index(catalogue::kBookmarkItem)] != 0 && knownPath(job.bookmarkFile)) {
        const auto number = catalogue::itemStagedLike(job.bookmarkFile, job.windowsDirectory);
        if (number && job.values[index(*number)] != 0) {
            return services::Message {MessageId::ArchiveHoldsOneForBoth,
                                      {archive, job.bookmarkFile, std::string(catalogue::item(*number).caption)}};
        }
    }

    // Every file that comes out of it must read whole, before anything is
    // unpacked.
    std::vector<ExpectedFile> chosen;
    for (const auto& item : catalogue::itemTable()) {
        if (job.values[index(item.number)] == 0)
            continue;
        if (stagedItem(item.number))
            chosen.push_back({ownName(item.stagedPath), std::nullopt});
        else if (item.number == catalogue::kBookmarkItem && knownPath(job.bookmarkFile))
            chosen.push_back({ownName(job.bookmarkFile), std::nullopt});
    }
    for (const auto& file : job.userFiles)
        chosen.push_back({ownName(file), std::nullopt});
    std::optional<std::string> fault;
    // A DosError while reading counts as a fault, as does any fault archiveFault finds among the
    // chosen names.
    if (!passOverDosError([&] { fault = archiveFault(services.files.openForReading(archive), chosen); }))
        fault = "could not be read";
    if (fault)
        return services::Message {MessageId::ArchiveFault, {archive, *fault}};
    return std::nullopt;
}

// The favorites archive goes back only below the favorites folder, on the
// machine's own drive: an archive holding anything else is not unpacked,
// and the rest of the configuration still comes back.
FavoritesCheck checkFavoritesArchive(services::ProgramServices& services, const RestoreJob& job)
{
    FavoritesCheck check;
    // Nothing is checked, and nothing refused, unless the favorites item is chosen with a known
    // folder.
    if (job.values[index(catalogue::kFavoritesItem)] == 0 || !knownPath(job.favoritesFolder))
        return check;
    const std::string archive = configurationFile(job.slotNumber, catalogue::kFavoritesArchiveSuffix);
    const std::string& folder = job.favoritesFolder;
    const auto refuse = [&](services::Message why) {
        check.refusal = std::move(why);
        return check;
    };
    if (!platform::staysOnItsDrive(services.machine, folder))
        return refuse({MessageId::FavoritesFolderNotOnMachine, {folder}});
    if (job.wholeArchive) {
        // Without a manifest nobody said there were favorites to restore.
        bool present = false;
        passOverDosError([&] { present = services.files.exists(archive); });
        if (!present)
            return check;
    }
    std::optional<std::vector<ArchiveEntry>> entries;
    passOverDosError([&] { entries = readArchiveDirectory(services.files.openForReading(archive)); });
    if (!entries)
        return refuse({MessageId::ArchiveNotUnpacked, {archive, ""}});
    if (const auto outside = entryOutside(*entries, folder))
        return refuse({MessageId::FavoriteOutsideFolder, {archive, *outside, folder}});
    // Every folder an entry lands in must stay on the drive, links and all.
    std::set<std::string> folders;
    // The first three characters of the folder, such as "C:\" from "C:\WINDOWS\FAVORITES". Entry
    // folders are joined to it, so "WINDOWS/FAVORITES/LINKS/A.URL" is checked as
    // "C:\WINDOWS\FAVORITES\LINKS". The message names the drive by its first two characters.
    const std::string drive = folder.substr(0, 3);
    for (const auto& entry : *entries) {
        const auto slash = entry.name.rfind('/');
        if (slash != std::string::npos)
            folders.insert(entry.name.substr(0, slash));
    }
    for (std::string place : folders) {
        for (char& c : place) {
            if (c == '/')
                c = '\\';
        }
        if (!platform::staysOnItsDrive(services.machine, drive + place))
            return refuse({MessageId::FolderOffDrive, {drive + place, drive.substr(0, 2)}});
    }
    // Only a check that passed every test unpacks, and it hands over the entries read here.
    check.unpack = true;
    check.entries = std::move(*entries);
    return check;
}

} // namespace vantrel::restore
