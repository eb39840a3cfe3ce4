/*
 * Turns a RestoreRecord into the text of its index and back, and manages the folders in the
 * program folder that hold such an index with its kept files. recordText writes a heading, one
 * key=value line per field, one file= line per RecordedFile and a closing end line, each ended by
 * CR LF; parseRecord accepts only text of that exact shape. RecordFolder opens its folder when it
 * is constructed, and it reads, writes, creates and removes that folder through descriptors
 * relative to the program folder, flushing each change. keepAsUndoPoint and settleUndoPoint move a
 * finished record to the undo point's name through renames, so a crash between steps leaves
 * folders that the next call sorts out.
 */
#include "restore/restore_record.h"

#include "platform/beneath.h"
#include "platform/dos_error.h"
#include "platform/mutations.h"
#include "platform/scratch_names.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel::restore {

using platform::DosError;

namespace {

// The first line of every index; parseRecord refuses any text whose first line differs from it, so
// changing it makes indexes written before unreadable.
constexpr std::string_view kHeading = "Vantrel restore record 1";
// Upper bound handed to readWhole when read() loads the index: 1 << 20, that is 1048576 bytes.
constexpr std::size_t kIndexLimit = 1u << 20;

// Paths hold no "|" on Windows, but a machine's names may: each field is
// kept whole by escaping it.
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        // Each of %, |, CR and LF becomes % plus two uppercase hex digits of its byte, and every
        // other character passes through: "a|b" gives "a%7Cb" and "50%" gives "50%25". Escaping %
        // itself is what lets unescaped reverse the mapping exactly.
        if (c == '%' || c == '|' || c == '\r' || c == '\n') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            // High nibble first, then low; the unsigned cast keeps a byte above 0x7F from bringing
            // sign bits into the shift.
            out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses escaped: each % must be followed by two hex digits, read by from_chars as one byte, and
// lowercase digits are accepted too. A % near the end or followed by non-hex characters makes the
// whole field invalid.
std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For "ab%4" at i = 2, i + 2 = 4 is not below the size 4, so the cut-off escape is
        // refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // end must land exactly after the second digit, so "%4G", where only one digit reads, is
        // refused rather than taken as 4.
        if (error != std::errc {} || end != text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(value);
        // Together with the loop's ++i, this steps over all three characters of the escape.
        i += 2;
    }
    return out;
}

// Cuts a file= value at every | and keeps empty fields: "a||b" gives three parts, and a line with
// no | gives one. The fields come apart correctly only because escaped has turned any | inside
// them into %7C.
std::vector<std::string_view> split(std::string_view line)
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

// The names written after state=; parseRecord maps text back by comparing it with this same
// function, so the names must stay distinct.
constexpr std::string_view stateName(RecordState state)
{
    switch (state) {
    case RecordState::Prepared: return "prepared";
    case RecordState::Placing: return "placing";
    case RecordState::HandedOver: return "handed over";
    }
    return "";
}

// As stateName, for the first field of a file= line; parseRecord finds the Way by trying each
// value against it.
constexpr std::string_view wayName(RecordedFile::Way way)
{
    switch (way) {
    case RecordedFile::Way::Direct: return "direct";
    case RecordedFile::Way::Favorite: return "favorite";
    case RecordedFile::Way::Held: return "held";
    case RecordedFile::Way::NewFolder: return "new folder";
    case RecordedFile::Way::Remove: return "remove";
    }
    return "";
}

// Reads the whole text as a decimal int: an empty text, trailing characters or an out-of-range
// value give nothing, and a leading - is allowed.
std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Unlinks every entry the folder lists, without checking results; remove() relies on the rmdir
// that follows to fail if anything is left.
void removeAllIn(int folder)
{
    for (const auto& name : platform::namesIn(folder))
        platform::mutations::unlinkAt(folder, name.c_str(), 0);
}

} // namespace

// Lines go out in a fixed order, with runonce only when it has a value, and one file= line per
// entry in the vector's order. parseRecord keeps that order, which planUndo walks backwards.
std::string recordText(const RestoreRecord& record)
{
    std::string text = std::string(kHeading) + "\r\n";
    const auto line = [&](std::string_view key, std::string_view value) {
        text += std::string(key) + "=" + escaped(value) + "\r\n";
    };
    line("slot", std::to_string(record.slotNumber));
    line("description", record.description);
    line("state", stateName(record.state));
    line("windows", record.windowsDirectory);
    line("wininit", record.wininitKept);
    line("marker", record.markerBefore ? "1" : "0");
    if (record.runOnceBefore)
        line("runonce", *record.runOnceBefore);
    for (const auto& file : record.files) {
        // The six fields are way|target|staged|kept|attributes|item, and attributes stays empty
        // when absent: a Direct file for C:\X staged as "x", with nothing kept, no attributes and
        // item 0, gives "file=direct|C:\X|x|||0".
        text += "file=" + std::string(wayName(file.way)) + "|" + escaped(file.target) + "|" + escaped(file.staged) + "|"
              + escaped(file.kept) + "|" + (file.attributes ? std::to_string(*file.attributes) : "") + "|"
              + std::to_string(file.item) + "\r\n";
    }
    return text + "end\r\n";
}

// Reads lines ended by CR LF one at a time: the heading first, then key=value lines in any order,
// then end as the last line. A repeated key overwrites the value before it, while each file= line
// appends. An unknown key, a bad escape, a bad number or an unknown name refuses the whole text
// instead of giving a partial record.
std::optional<RestoreRecord> parseRecord(std::string_view text)
{
    RestoreRecord record;
    bool headed = false;
    bool ended = false;
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        // A last line without CR LF, or any line after end, makes the text be refused.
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
        if (line == "end") {
            ended = true;
            continue;
        }
        // The split is at the first =, so a value may itself hold = without escaping.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        const std::string_view rest = line.substr(equals + 1);
        if (key == "file") {
            // Split before unescaping, so that a %7C inside a field stays in that field.
            const auto parts = split(rest);
            if (parts.size() != 6)
                return std::nullopt;
            RecordedFile file;
            bool known = false;
            for (const auto way : {RecordedFile::Way::Direct, RecordedFile::Way::Favorite, RecordedFile::Way::Held,
                                   RecordedFile::Way::NewFolder, RecordedFile::Way::Remove}) {
                if (parts[0] == wayName(way)) {
                    file.way = way;
                    known = true;
                }
            }
            const auto target = unescaped(parts[1]);
            const auto staged = unescaped(parts[2]);
            const auto kept = unescaped(parts[3]);
            const auto item = number(parts[5]);
            if (!known || !target || !staged || !kept || !item)
                return std::nullopt;
            file.target = *target;
            file.staged = *staged;
            file.kept = *kept;
            file.item = *item;
            // An empty attributes field means none; a field with anything in it must be a decimal
            // int.
            if (!parts[4].empty()) {
                const auto attributes = number(parts[4]);
                if (!attributes)
                    return std::nullopt;
                file.attributes = static_cast<unsigned>(*attributes);
            }
            // A kept or staged name is one entry of its folder.
            if ((!file.kept.empty() && !platform::isSingleComponent(file.kept))
                || (!file.staged.empty() && !platform::isSingleComponent(file.staged)))
                return std::nullopt;
            record.files.push_back(std::move(file));
            continue;
        }
        const auto value = unescaped(rest);
        if (!value)
            return std::nullopt;
        if (key == "slot") {
            const auto slot = number(*value);
            if (!slot)
                return std::nullopt;
            record.slotNumber = *slot;
        } else if (key == "description") {
            record.description = *value;
        } else if (key == "state") {
            bool known = false;
            for (const auto state : {RecordState::Prepared, RecordState::Placing, RecordState::HandedOver}) {
                if (*value == stateName(state)) {
                    record.state = state;
                    known = true;
                }
            }
            if (!known)
                return std::nullopt;
        } else if (key == "windows") {
            record.windowsDirectory = *value;
        } else if (key == "wininit") {
            if (!value->empty() && !platform::isSingleComponent(*value))
                return std::nullopt;
            record.wininitKept = *value;
        } else if (key == "marker") {
            // Any value other than "1", including "0", reads as false.
            record.markerBefore = *value == "1";
        } else if (key == "runonce") {
            record.runOnceBefore = *value;
        } else {
            return std::nullopt;
        }
    }
    // Text with no end line gives nothing, even when every line before it was valid.
    if (!ended)
        return std::nullopt;
    return record;
}

// exists() reflects whether this open succeeded, fixed when the object is made: a folder made or
// removed later through another object is not seen by this one.
RecordFolder::RecordFolder(int programFolder, std::string programDirectory, std::string_view name)
    : programFolder_(programFolder)
    , programDirectory_(std::move(programDirectory))
    , name_(name)
    , folder_(platform::openEntry(programFolder, name, O_RDONLY | O_DIRECTORY))
{
}

std::string RecordFolder::shown() const
{
    // A program directory that starts with / is a host path and takes /; any other is a DOS path
    // and takes \. "C:\VANTREL" gives "C:\VANTREL\Restore.rec", while "/srv/v/" already ends in a
    // separator and gives "/srv/v/Restore.rec".
    const char separator = !programDirectory_.empty() && programDirectory_.front() == '/' ? '/' : '\\';
    std::string path = programDirectory_;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += separator;
    return path + name_;
}

std::string RecordFolder::shownEntry(std::string_view name) const
{
    const char separator = !programDirectory_.empty() && programDirectory_.front() == '/' ? '/' : '\\';
    return shown() + separator + std::string(name);
}

void RecordFolder::create()
{
    // Any earlier folder this object has open is removed first, with all it holds, so the new
    // folder starts empty.
    if (folder_)
        remove();
    // 0700: only the owner may read, write or enter the folder.
    if (platform::mutations::makeFolderAt(programFolder_, name_.c_str(), 0700) != 0)
        throw DosError::fromHost(errno, shown());
    // Reopened so that descriptor() and write() act on the folder just made.
    folder_.reset(platform::openEntry(programFolder_, name_, O_RDONLY | O_DIRECTORY));
    if (!folder_)
        throw DosError::fromHost(errno, shown());
}

void RecordFolder::write(const RestoreRecord& record)
{
    // The index goes through platform::NewFile; a write cut short leaves a work file, which
    // keepAsUndoPoint clears with removeScratch.
    platform::NewFile index(folder_.get(), std::string(kRecordIndex), shownEntry(kRecordIndex));
    index.write(recordText(record));
    index.commit(true);
}

std::optional<RestoreRecord> RecordFolder::read() const
{
    // No folder means no record: nothing is returned and no error is raised.
    if (!folder_)
        return std::nullopt;
    // Opened non-blocking so that an entry that is a FIFO cannot make the open wait; the fstat
    // then requires a regular file, and the fcntl clears O_NONBLOCK before reading.
    const platform::UniqueFd fd(platform::openEntry(folder_.get(), kRecordIndex, O_RDONLY | O_NONBLOCK));
    if (!fd) {
        // Only a missing index counts as no record; any other open failure is raised.
        if (errno == ENOENT)
            return std::nullopt;
        throw DosError::fromHost(errno, shownEntry(kRecordIndex));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw DosError(platform::dos_errors::PathFileAccessError, shownEntry(kRecordIndex) + " is no plain file");
    ::fcntl(fd.get(), F_SETFL, O_RDONLY);
    auto record = parseRecord(platform::readWhole(fd.get(), kIndexLimit, shownEntry(kRecordIndex)));
    // An index that is present but does not parse raises instead of reading as absent, so a
    // damaged record is never taken for no record.
    if (!record)
        throw DosError(platform::dos_errors::PathFileAccessError, shownEntry(kRecordIndex) + " is damaged");
    return record;
}

void RecordFolder::remove()
{
    if (!folder_)
        return;
    // The index first: a removal cut short leaves no record to act on.
    platform::mutations::unlinkAt(folder_.get(), std::string(kRecordIndex).c_str(), 0);
    platform::syncFolder(folder_.get(), shown());
    // The kept files go next, then the folder itself; folder_ is closed before the rmdir.
    removeAllIn(folder_.get());
    folder_.reset();
    // ENOENT is accepted: a folder already gone counts as removed.
    if (platform::mutations::unlinkAt(programFolder_, name_.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throw DosError::fromHost(errno, shown());
    // Flushes the program folder so that the entry's removal is durable.
    platform::syncFolder(programFolder_, programDirectory_);
}

namespace {

void renameFolder(int programFolder, const std::string& programDirectory, std::string_view from, std::string_view to)
{
    if (platform::mutations::renameAt(programFolder, std::string(from).c_str(), programFolder, std::string(to).c_str(),
                                      0)
        != 0)
        throw DosError::fromHost(errno, programDirectory + "\\" + std::string(to));
    platform::syncFolder(programFolder, programDirectory);
}

} // namespace

// With Restore.rec and Undo.rec both there: any Undo.was left by an earlier crash is removed,
// Undo.rec becomes Undo.was, Restore.rec becomes Undo.rec, and Undo.was is removed. Without
// Undo.rec, only the rename of Restore.rec and the final removal run.
void keepAsUndoPoint(int programFolder, const std::string& programDirectory)
{
    const RecordFolder record(programFolder, programDirectory);
    if (!record.exists())
        return;
    // An index write cut short left its work file beside the index.
    if (!platform::removeScratch(record.descriptor()).empty())
        platform::syncFolder(record.descriptor(), record.shown());
    if (RecordFolder(programFolder, programDirectory, kUndoFolder).exists()) {
        // An older point already aside is older still.
        RecordFolder(programFolder, programDirectory, kUndoFolderBefore).remove();
        renameFolder(programFolder, programDirectory, kUndoFolder, kUndoFolderBefore);
    }
    renameFolder(programFolder, programDirectory, kRecordFolder, kUndoFolder);
    // A new RecordFolder opens whatever carries the name now, which after the renames above is the
    // older point; when nothing was renamed aside it finds no folder and remove() does nothing.
    RecordFolder(programFolder, programDirectory, kUndoFolderBefore).remove();
}

// Undo.was with Undo.rec beside it means the newer point already took over, so Undo.was goes.
// Undo.was alone, with Restore.rec still there, is left as it is: the next keepAsUndoPoint finds
// no Undo.rec, renames the record in, then removes Undo.was.
void settleUndoPoint(int programFolder, const std::string& programDirectory)
{
    RecordFolder before(programFolder, programDirectory, kUndoFolderBefore);
    if (!before.exists())
        return;
    if (RecordFolder(programFolder, programDirectory, kUndoFolder).exists()) {
        before.remove();
        return;
    }
    if (!RecordFolder(programFolder, programDirectory).exists())
        renameFolder(programFolder, programDirectory, kUndoFolderBefore, kUndoFolder);
}

} // namespace vantrel::restore
