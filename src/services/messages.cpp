/*
 * Holds one table of every message: its text with %1 to %9 placeholders, plus its buttons, icon,
 * default button and title. messageText fills a text's placeholders from the arguments. messageBox
 * wraps that text and the entry's style into a MessageBoxRequest. Texts are read through
 * activeTexts, which points at the built-in table until a ScopedMessageTexts puts another in place
 * for its lifetime. Styles always come from the built-in entries. Static asserts tie the table to
 * the MessageId order, so an id is its own index.
 */
#include "services/messages.h"

namespace vantrel::services {

namespace {

using B = MessageButtons;
using I = MessageIcon;
using D = DefaultButton;

// An entry that gives only id and text gets these defaults: a critical OK box titled "Message"
// with the first button as default.
struct Entry {
    MessageId id;
    std::string_view text;
    B buttons = B::Ok;
    I icon = I::Critical;
    D defaultButton = D::First;
    std::string_view title = "Message";
};

// Titles shared by several warning and confirmation boxes.
constexpr std::string_view kWarning = "Warning";
constexpr std::string_view kConfirmation = "Confirmation";

// Reasons are no boxes of their own: their style is never used.
constexpr Entry kEntries[] = {
    {MessageId::None, "%1"},

    {MessageId::ComponentsMissing, "Program components missing ! \rPlease reinstall Vantrel ", B::Ok, I::Critical,
     D::First, "Warning ! "},
    {MessageId::ProgramBusy,
     "Another Vantrel is working on this program folder.\rNothing was changed. Please try again when it has "
     "finished.",
     B::Ok, I::Exclamation, D::First, kProgramTitle},
    {MessageId::LockRefused, "The program folder cannot be locked !\r%1: %2\r\r%3\rNothing was changed.", B::Ok,
     I::Critical, D::First, kProgramTitle},

    {MessageId::SaveFinishedAtStart,
     "Configuration %1 was being saved when Vantrel stopped.\rThe save has been finished: configuration %1 is %2.",
     B::Ok, I::Information},
    {MessageId::SaveUndoneAtStart,
     "Configuration %1 was being saved when Vantrel stopped.\rThe save has been undone: configuration %1 holds what "
     "it held before.",
     B::Ok, I::Information},
    {MessageId::SaveLeftAtStart,
     "Configuration %1 was being saved when Vantrel stopped.\rConfiguration %1 holds what it held before.", B::Ok,
     I::Information},
    {MessageId::RestoreFinishedAtStart,
     "Configuration %1 was being restored when Vantrel stopped.\rThe restore has been finished: the files Windows "
     "holds open are put in place at the next start of the machine.",
     B::Ok, I::Information},
    {MessageId::RestoreUndoneAtStart,
     "Configuration %1 was being restored when Vantrel stopped.\rThe restore has been undone: every file is as it "
     "was before it.",
     B::Ok, I::Information},
    {MessageId::UndoFinishedAtStart,
     "The last restore was being undone when Vantrel stopped.\rThe undo has been finished: the files Windows holds "
     "open are put in place at the next start of the machine.",
     B::Ok, I::Information},
    {MessageId::UndoGivenUpAtStart,
     "The last restore was being undone when Vantrel stopped.\rThe undo has been given up: every file is as it was "
     "before it.",
     B::Ok, I::Information},
    {MessageId::RestoreFinishesAtNextStart, "The restore is finished at the next start of the machine.", B::Ok,
     I::Information},
    {MessageId::TidyUpFailed, "Vantrel could not tidy up after an operation that was cut short.\r%1", B::Ok,
     I::Information},

    {MessageId::SettingsDamaged,
     "File Vantrel.ini is corruptet !\rRebuild ?\r\rIf you choose 'NO' all settings are lost !", B::YesNo},
    {MessageId::SettingsRebuilt, "File Vantrel.ini was missing !\rIt has been rebuilt from the saved configurations.",
     B::Ok, I::Information},
    {MessageId::ManifestNotFound, "Can't find %1", B::Ok, I::None, D::First, kProgramTitle},
    {MessageId::ConfirmDelete, "Are you shure to delete\r%1", B::YesNo, I::Question, D::Second, kConfirmation},
    {MessageId::UserFileLimit, "Max 21 Userfiles alowed", B::Ok, I::None, D::First, kProgramTitle},
    {MessageId::UserFileIsFolder, "You can't add a directory ! ", B::Ok, I::Critical, D::First, kWarning},
    {MessageId::UserFileSharesName, "The file %1\rhas the same name as %2.\r\rOnly one file of a name can be saved.",
     B::Ok, I::Critical, D::First, kWarning},
    {MessageId::UserFileNotKept, "The file %1\rcannot be saved: %2.", B::Ok, I::Critical, D::First, kWarning},

    {MessageId::EnterDescription, "Please enter a description   "},
    {MessageId::DescriptionCharacters, "Only 'A-Z' and '0-9' without space are allowed!   "},
    {MessageId::UserFilesShareName,
     "These files have the same name as another saved file:%1\r\rOnly one file of a name can be saved."},
    {MessageId::StepError, "Error Nr.   %1"},
    {MessageId::CannotCreateDirectory, "Can't create directory \r\rIgnore ?%1", B::YesNo},
    {MessageId::IgnoreMissingFile, "File %1 not found !\r\rIgnore ?", B::YesNo},
    {MessageId::NotSaved, "Configuration not saved !\r%1"},
    {MessageId::Saved, "Configuration saved successfull ", B::Ok, I::Information},
    {MessageId::SavedWithoutFavorites, "Configuration saved without the Microsoft Favorites !\r%1", B::Ok,
     I::Exclamation},

    {MessageId::BookmarkSharesName,
     "The bookmark file %1\rhas the same name as %2.\r\rOnly one file of a name can be saved."},
    {MessageId::RestoreWaits,
     "A restored configuration waits for the next start of Windows.\rRestart Windows first, then save."},
    {MessageId::MarkerUnreadable, "The file %1 could not be read.\r%2"},
    {MessageId::StagingOffDrive, "The folder %1 leads outside drive C:."},
    {MessageId::StagingNotMade, "The folder %1 could not be made.\r%2"},
    {MessageId::StagingNotEmptied, "The folder %1 could not be emptied.%2"},
    {MessageId::CopyFailed, "%1"},
    {MessageId::ArchiveNotWritten, "The archive %1 could not be written.%2"},
    {MessageId::FileNotWritten, "The file %1 could not be written.\r%2"},
    {MessageId::NotPutInPlace, "The configuration could not be put in place.\r%1"},

    {MessageId::FavoritesFolderMissing, "The folder %1 does not exist."},
    {MessageId::FavoritesNotPacked, "The folder %1 could not be packed."},

    {MessageId::FavoritesNotFound, "Microsoft Favorites not found !", B::Ok, I::None, D::First, kProgramTitle},
    {MessageId::BookmarkNotFound, "Netscape Bookmark not found !", B::Ok, I::None, D::First, kProgramTitle},
    {MessageId::ManifestMissing,
     "File not found !   (%1)\rIf you continue, you can't select files to restore\rAll files in the archive where "
     "restored\r\rContniue ?",
     B::YesNo, I::Critical, D::Second, kWarning},
    {MessageId::ManifestUnreadable,
     "Can't read file !   (%1)\r%2\rIf you continue, the items shown may not match the archive\r\rContinue ?", B::YesNo,
     I::Critical, D::Second, kWarning},
    {MessageId::ManifestDamaged,
     "File damaged !   (%1)\r%2\rIf you continue, the items shown may not match the archive\r\rContinue ?", B::YesNo,
     I::Critical, D::Second, kWarning},

    {MessageId::SelectConfiguration, "Please select Configuration   "},
    {MessageId::ConfigurationNotAvailable, "Configuration not available   "},
    {MessageId::ConfirmRestore, "Are you sure to restore the \rfollowing configuration ? \r%1", B::YesNo, I::Question,
     D::First, kConfirmation},
    {MessageId::ArchiveNotFound, "Configuration file \rConfig%1 not found"},
    {MessageId::WininitMissing, "File 'Wininit.exe' not found\r\rIgnore ?", B::Ok, I::Critical, D::First, kWarning},
    {MessageId::ConfirmRestart,
     "Your system will be restarted\rafter the restore process. \r\rPlease save and close all your open files before "
     "continue.\r\rRestore system now ?",
     B::YesNo, I::Critical, D::Second, kWarning},
    {MessageId::NotRestored, "Configuration not restored !\r%1"},
    {MessageId::FavoritesNotRestored, "Favorites not restored !\r%1"},
    {MessageId::RestoreReport, "Restore finish%1", B::Ok, I::Exclamation},
    {MessageId::NotPutBackHeading, "These files were not put back:"},
    {MessageId::WithoutAttributesHeading, "These files came back without their attributes:"},
    {MessageId::HandOffFaultsHeading, "The next start cannot finish the restore:"},

    {MessageId::ArchiveNotUnpacked, "The archive %1 could not be unpacked.%2"},
    {MessageId::ArchiveEmpty, "The archive %1 holds no files."},
    {MessageId::ArchiveLacks, "The archive %1 lacks\r%2"},
    {MessageId::ArchiveHoldsOneForBoth, "The archive %1 holds one file for both\r%2\rand %3."},
    {MessageId::ArchiveFault, "The archive %1 %2."},
    {MessageId::StagingNotPrepared, "The folder %1 could not be prepared.\r%2"},
    {MessageId::RecordNotKept, "What it would replace could not be kept in %1.\r%2"},

    {MessageId::ConfirmUndo, "Are you sure to undo the \rlast restore ? \r%1", B::YesNo, I::Question, D::First,
     kConfirmation},
    {MessageId::NoUndoPoint, "No restore to undo !"},
    {MessageId::UndoWaits,
     "A restored configuration waits for the next start of Windows.\rRestart Windows first, then undo."},
    {MessageId::NotUndone, "Restore not undone !\r%1"},

    {MessageId::FavoritesFolderNotOnMachine, "The folder %1 is no folder on this machine."},
    {MessageId::FavoriteOutsideFolder, "The archive %1 holds\r%2\routside %3."},
    {MessageId::FolderOffDrive, "The folder %1 leads outside drive %2."},

    {MessageId::SaveSettings, "Save settings ? ", B::YesNo, I::Question, D::First, kConfirmation},
    {MessageId::SettingsSaved, "Settings saved", B::Ok, I::None, D::First, kProgramTitle},
    {MessageId::ConnectToWebPage, "Connecting to Internetpage\rof Maveron Software ?", B::YesNo, I::Question, D::First,
     kConfirmation},
    // Titled "<procedure>_Err" by showProcedureError.
    {MessageId::ProcedureError, "Error: %1, %2", B::Ok, I::None},
    {MessageId::FileNotFound, "File %1 not found !", B::Ok, I::Critical, D::First, kWarning},
};

// A message added to the identifiers without an entry, or an entry without a message, stops the
// build here.
static_assert(std::size(kEntries) == kMessageCount, "one entry for each message");

// Checked at compile time: entry i must carry the id whose value is i. This lets entry(),
// messageName and messageText index by id without a search.
constexpr bool entriesInOrder()
{
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        if (static_cast<std::size_t>(kEntries[i].id) != i)
            return false;
    }
    return true;
}
static_assert(entriesInOrder(), "the entries follow the identifiers' order");

// The names come from the same VANTREL_MESSAGES list as the identifiers, with "None" put first by
// hand for id 0. The # operator turns each name into its string.
constexpr std::string_view kNames[] = {"None",
#define VANTREL_MESSAGE_NAME(name) #name,
                                       VANTREL_MESSAGES(VANTREL_MESSAGE_NAME)
#undef VANTREL_MESSAGE_NAME
};

// Copies just the texts of the entries into a table built once; the styles stay in kEntries.
const MessageTextTable kBuiltIn = [] {
    MessageTextTable texts {};
    for (std::size_t i = 0; i < kMessageCount; ++i)
        texts[i] = kEntries[i].text;
    return texts;
}();

// The one table messageText reads. It is shared by every caller, so a ScopedMessageTexts changes
// the texts for all of them until it ends.
const MessageTextTable* activeTexts = &kBuiltIn;

const Entry& entry(MessageId id)
{
    const auto at = static_cast<std::size_t>(id);
    // An id outside the table falls back to entry 0, the None entry, whose style is a critical OK
    // box titled "Message".
    return kEntries[at < kMessageCount ? at : 0];
}

// One pass from left to right: what an argument holds is never read as a
// placeholder.
template <typename Args> std::string filled(std::string_view text, const Args& args)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a % followed by a digit from 1 to 9 is a placeholder. A % before anything else, or
        // at the end of the text, is copied as it is.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            // The digit gives a zero-based index: %2 reads the second argument.
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            // A placeholder past the last argument drops out: "Error: %1, %2" with the single
            // argument "5" gives "Error: 5, ".
            if (n < std::size(args))
                out += std::string_view(*(std::begin(args) + static_cast<std::ptrdiff_t>(n)));
            // Steps over the digit; the loop's own ++i then moves past the placeholder.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string_view messageName(MessageId id)
{
    const auto at = static_cast<std::size_t>(id);
    // An out-of-range id is named "None".
    return kNames[at < kMessageCount ? at : 0];
}

std::string messageText(MessageId id, std::initializer_list<std::string_view> args)
{
    const auto at = static_cast<std::size_t>(id);
    // The text comes from the active table, which may not be the built-in one. The same clamp as
    // in entry() keeps an unknown id at entry 0.
    return filled((*activeTexts)[at < kMessageCount ? at : 0], args);
}

std::string messageText(const Message& message)
{
    const auto at = static_cast<std::size_t>(message.id);
    // The same lookup for a message kept as a value, such as an UndoResult's refusal.
    return filled((*activeTexts)[at < kMessageCount ? at : 0], message.args);
}

MessageBoxRequest messageBox(MessageId id, std::initializer_list<std::string_view> args)
{
    const Entry& style = entry(id);
    // The text comes from the active table and the style from the built-in entry. A swapped table
    // changes what the box says, never its buttons, icon or title.
    MessageBoxRequest request {messageText(id, args), style.buttons, style.icon, style.defaultButton,
                               std::string(style.title)};
    // The id is set after the initializer. operator== leaves it out, so two boxes that show the
    // same compare equal even when their ids differ.
    request.id = id;
    return request;
}

MessageBoxRequest messageBox(const Message& message)
{
    const Entry& style = entry(message.id);
    MessageBoxRequest request {messageText(message), style.buttons, style.icon, style.defaultButton,
                               std::string(style.title)};
    request.id = message.id;
    return request;
}

// Always the built-in table, whatever ScopedMessageTexts is in force.
const MessageTextTable& builtInMessageTexts() { return kBuiltIn; }

// Remembers the table in force and puts `texts` in its place. Only the address of `texts` is kept,
// so it must outlive this object.
ScopedMessageTexts::ScopedMessageTexts(const MessageTextTable& texts)
    : earlier_(activeTexts)
{
    activeTexts = &texts;
}

// Puts back the table that was in force when this scope began, so nested scopes must end in the
// reverse order of their start.
ScopedMessageTexts::~ScopedMessageTexts() { activeTexts = earlier_; }

} // namespace vantrel::services
