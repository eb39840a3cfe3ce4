#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {

// Several entries of one folder changed as one step that a crash or a power
// cut cannot split. Each new file is written, flushed and left under a
// pending name first; then a record naming every change (itself written new,
// flushed, and renamed into place) marks the point of no return; then each
// old entry is kept under a second name, each new file renamed over its
// entry and each entry to go removed, the folder flushed, and the record and
// the kept names removed. A start that finds the record finishes the step
// (rollForward) or, when a new file is not whole, undoes it (rollBack); all
// of it happens in the one folder, so that one flush makes it durable.

struct IntentChange {
    std::string target;   // the entry that changes
    std::string fresh;    // the pending file that takes its place; empty: the entry goes
    bool existed = false; // the entry was there when the record was written
    bool operator==(const IntentChange&) const = default;
};

struct IntentRecord {
    // What the caller keeps with the changes ("slot" = "2"), one line each;
    // neither may hold a line end, a key no "=".
    std::vector<std::pair<std::string, std::string>> notes;
    std::vector<IntentChange> changes;

    std::string note(std::string_view key) const;
    bool operator==(const IntentRecord&) const = default;
};

// The name an entry's old file is kept under while the changes are made.
std::string keptName(std::string_view target);

// The record's text, and the record read back from it (nothing when it is
// not a whole record).
std::string intentText(const IntentRecord& record);
std::optional<IntentRecord> parseIntent(std::string_view text);

// Carries the changes out in the open folder `dir` through the record
// `recordName` (see above); `existed` is filled in here. A failure before
// the record is in place changes nothing; one after it puts back what was
// there, as far as it can, and then raises its DosError (`shown` names the
// folder).
void commitIntent(int dir, std::string_view recordName, IntentRecord record, std::string_view shown);

// The record a cut-short commit left in `dir`; nothing when there is none.
// One that cannot be read raises DosError.
std::optional<IntentRecord> readIntent(int dir, std::string_view recordName, std::string_view shown);

// Finishes the changes of a record read back: every pending file still
// there takes its entry's place, every entry to go goes, then the record
// and the kept names go; flushed. Each step can be repeated, so a start cut
// short in turn is finished by the next.
void rollForward(int dir, std::string_view recordName, const IntentRecord& record, std::string_view shown);

// Undoes them: every kept file goes back to its entry, an entry that was
// not there before goes, the pending files go, then the record; flushed.
void rollBack(int dir, std::string_view recordName, const IntentRecord& record, std::string_view shown);

} // namespace vantrel::platform
