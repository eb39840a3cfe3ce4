#pragma once

#include "platform/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::restore {

// The restore record: what a restore replaces, kept beside the program
// before the first file of the machine changes, so that a restore cut short
// is undone from it, or finished, at the next start. A folder of the
// program directory holds the index "Record.ini" and the kept files, each
// the very file that stood in its place (a second link to it where it lies
// on the program folder's file system, else a copy with its attributes).
inline constexpr std::string_view kRecordFolder = "Restore.rec";
inline constexpr std::string_view kRecordIndex = "Record.ini";
// A restore's record, once its next start is done, stays as the undo point:
// what that restore replaced, in the same form. While a newer record takes
// its place the older one waits under the second name.
inline constexpr std::string_view kUndoFolder = "Undo.rec";
inline constexpr std::string_view kUndoFolderBefore = "Undo.was";

enum class RecordState {
    Prepared,   // everything is kept; the machine may have begun to change
    Placing,    // the favorites are unpacked; the staged copies take their places
    HandedOver, // the hand-off to the next start is written: the restore is done
};

struct RecordedFile {
    enum class Way {
        Direct,    // the staged copy takes the target's place now
        Favorite,  // the favorites archive places it
        Held,      // Windows holds it open: WININIT.INI replaces it at the next start
        NewFolder, // a folder the favorites archive makes
        Remove,    // the target goes (an undo of a file the restore made);
                   // a folder only when empty
    };
    Way way = Way::Direct;
    std::string target; // the DOS path it goes back to
    std::string staged; // Direct and Held: its own name in the staging folder; a Held
                        // file without one is deleted at the next start
    std::string kept;   // the kept old file in the record; empty: nothing stood there;
                        // ":folder": a folder stood there, which nothing replaces
    // Direct: the attributes the staged copy gets before it takes its
    // place (Msdos.sys); nothing: as unpacked.
    std::optional<unsigned> attributes;
    int item = 0; // the item it stands for; 0 for a user file or a favorite

    bool operator==(const RecordedFile&) const = default;
};

struct RestoreRecord {
    int slotNumber = 0; // 0: an undo
    std::string description;
    RecordState state = RecordState::Prepared;
    std::string windowsDirectory;
    std::string wininitKept; // the kept WININIT.INI; empty: there was none; ":folder" as for a file
    bool markerBefore = false;
    std::optional<std::string> runOnceBefore; // kestrun's RunOnce value as it was
    std::vector<RecordedFile> files;

    bool operator==(const RestoreRecord&) const = default;
};

std::string recordText(const RestoreRecord& record);
// Nothing when the text is not a whole record.
std::optional<RestoreRecord> parseRecord(std::string_view text);

// The record's folder in the program folder `programFolder` (open).
class RecordFolder {
public:
    // Opens the record folder when there is one; `name` the undo point's
    // folder for it.
    RecordFolder(int programFolder, std::string programDirectory, std::string_view name = kRecordFolder);

    bool exists() const { return static_cast<bool>(folder_); }
    int descriptor() const { return folder_.get(); }
    // Its DOS path (or host path), for messages.
    std::string shown() const;
    std::string shownEntry(std::string_view name) const;

    // A new, empty record folder in place of any earlier one, made durable
    // in the program folder.
    void create();
    // The index, written new and flushed with the folder.
    void write(const RestoreRecord& record);
    // The index; nothing when the folder or the index is not there (a
    // restore cut short before its record was whole). A damaged index
    // raises DosError.
    std::optional<RestoreRecord> read() const;
    // The folder and all it holds go, durably.
    void remove();

private:
    int programFolder_;
    std::string programDirectory_;
    std::string name_;
    platform::UniqueFd folder_;
};

// The finished restore's record becomes the undo point in place of the one
// before: the older point is renamed aside, the record renamed in, then
// the older point goes, each step flushed. A crash in between leaves the
// old point aside and the record, which settleUndoPoint and the next call
// take on from.
void keepAsUndoPoint(int programFolder, const std::string& programDirectory);
// An older undo point left aside by a crash: removed once a newer one is
// there, renamed back when none is and no record waits to take its place.
void settleUndoPoint(int programFolder, const std::string& programDirectory);

} // namespace vantrel::restore
