#pragma once

#include "services/message_box.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::services {

// The texts of the program's messages, one table for the window's boxes
// and the command line's lines. "%1" to "%9" in a text stand for what a
// message names (a file, a folder, an error number, further lines). Whoever
// decides what happened looks at the identifier, never at the text.
//
// A reason is a message that is no box of its own: it follows a heading
// such as NotSaved or NotRestored.
#define VANTREL_MESSAGES(X)                                                                                            \
    /* start-up and the program folder's lock */                                                                       \
    X(ComponentsMissing)                                                                                               \
    X(ProgramBusy)                                                                                                     \
    X(LockRefused)                                                                                                     \
    /* what a start finds of a save or a restore cut short */                                                          \
    X(SaveFinishedAtStart)                                                                                             \
    X(SaveUndoneAtStart)                                                                                               \
    X(SaveLeftAtStart)                                                                                                 \
    X(RestoreFinishedAtStart)                                                                                          \
    X(RestoreUndoneAtStart)                                                                                            \
    X(UndoFinishedAtStart)                                                                                             \
    X(UndoGivenUpAtStart)                                                                                              \
    X(RestoreFinishesAtNextStart)                                                                                      \
    X(TidyUpFailed)                                                                                                    \
    /* the settings file and the lists */                                                                              \
    X(SettingsDamaged)                                                                                                 \
    X(SettingsRebuilt)                                                                                                 \
    X(ManifestNotFound)                                                                                                \
    X(ConfirmDelete)                                                                                                   \
    X(UserFileLimit)                                                                                                   \
    X(UserFileIsFolder)                                                                                                \
    X(UserFileSharesName)                                                                                              \
    X(UserFileNotKept)                                                                                                 \
    /* the save */                                                                                                     \
    X(EnterDescription)                                                                                                \
    X(DescriptionCharacters)                                                                                           \
    X(UserFilesShareName)                                                                                              \
    X(StepError)                                                                                                       \
    X(CannotCreateDirectory)                                                                                           \
    X(IgnoreMissingFile)                                                                                               \
    X(NotSaved)                                                                                                        \
    X(Saved)                                                                                                           \
    X(SavedWithoutFavorites)                                                                                           \
    /* why a save did not save, after NotSaved */                                                                      \
    X(BookmarkSharesName)                                                                                              \
    X(RestoreWaits)                                                                                                    \
    X(MarkerUnreadable)                                                                                                \
    X(StagingOffDrive)                                                                                                 \
    X(StagingNotMade)                                                                                                  \
    X(StagingNotEmptied)                                                                                               \
    X(CopyFailed)                                                                                                      \
    X(ArchiveNotWritten)                                                                                               \
    X(FileNotWritten)                                                                                                  \
    X(NotPutInPlace)                                                                                                   \
    /* why the favorites were left out of a save, after SavedWithoutFavorites */                                       \
    X(FavoritesFolderMissing)                                                                                          \
    X(FavoritesNotPacked)                                                                                              \
    /* the manifest */                                                                                                 \
    X(FavoritesNotFound)                                                                                               \
    X(BookmarkNotFound)                                                                                                \
    X(ManifestMissing)                                                                                                 \
    X(ManifestUnreadable)                                                                                              \
    X(ManifestDamaged)                                                                                                 \
    /* the restore */                                                                                                  \
    X(SelectConfiguration)                                                                                             \
    X(ConfigurationNotAvailable)                                                                                       \
    X(ConfirmRestore)                                                                                                  \
    X(ArchiveNotFound)                                                                                                 \
    X(WininitMissing)                                                                                                  \
    X(ConfirmRestart)                                                                                                  \
    X(NotRestored)                                                                                                     \
    X(FavoritesNotRestored)                                                                                            \
    X(RestoreReport)                                                                                                   \
    X(NotPutBackHeading)                                                                                               \
    X(WithoutAttributesHeading)                                                                                        \
    X(HandOffFaultsHeading)                                                                                            \
    /* why a restore did not restore, after NotRestored */                                                             \
    X(ArchiveNotUnpacked)                                                                                              \
    X(ArchiveEmpty)                                                                                                    \
    X(ArchiveLacks)                                                                                                    \
    X(ArchiveHoldsOneForBoth)                                                                                          \
    X(ArchiveFault)                                                                                                    \
    X(StagingNotPrepared)                                                                                              \
    X(RecordNotKept)                                                                                                   \
    /* the undo of the last restore */                                                                                 \
    X(ConfirmUndo)                                                                                                     \
    X(NoUndoPoint)                                                                                                     \
    X(UndoWaits)                                                                                                       \
    X(NotUndone)                                                                                                       \
    /* why the favorites do not come back, after FavoritesNotRestored */                                               \
    X(FavoritesFolderNotOnMachine)                                                                                     \
    X(FavoriteOutsideFolder)                                                                                           \
    X(FolderOffDrive)                                                                                                  \
    /* the main window */                                                                                              \
    X(SaveSettings)                                                                                                    \
    X(SettingsSaved)                                                                                                   \
    X(ConnectToWebPage)                                                                                                \
    /* a procedure's own failure box, titled after the procedure */                                                    \
    X(ProcedureError)                                                                                                  \
    X(FileNotFound)

enum class MessageId {
    None,
#define VANTREL_MESSAGE_ID(name) name,
    VANTREL_MESSAGES(VANTREL_MESSAGE_ID)
#undef VANTREL_MESSAGE_ID
};

inline constexpr std::size_t kMessageCount = static_cast<std::size_t>(MessageId::FileNotFound) + 1;

// The identifier's own name ("IgnoreMissingFile"), for lines a program
// reads.
std::string_view messageName(MessageId id);

// One message with what it names: how a result says why.
struct Message {
    MessageId id = MessageId::None;
    std::vector<std::string> args;

    bool operator==(const Message&) const = default;
};

// The text of a message, its placeholders filled in order.
std::string messageText(MessageId id, std::initializer_list<std::string_view> args = {});
std::string messageText(const Message& message);

// The box that shows a message: its text, and the buttons, icon, default
// button and title the table gives it.
MessageBoxRequest messageBox(MessageId id, std::initializer_list<std::string_view> args = {});
MessageBoxRequest messageBox(const Message& message);

// Every text of the table, by identifier (index 0 is MessageId::None).
using MessageTextTable = std::array<std::string_view, kMessageCount>;
const MessageTextTable& builtInMessageTexts();

// Puts another table in the place of the program's texts while it lives:
// for a test that shows behaviour does not hang on wording.
class ScopedMessageTexts {
public:
    explicit ScopedMessageTexts(const MessageTextTable& texts);
    ~ScopedMessageTexts();
    ScopedMessageTexts(const ScopedMessageTexts&) = delete;
    ScopedMessageTexts& operator=(const ScopedMessageTexts&) = delete;

private:
    const MessageTextTable* earlier_;
};

} // namespace vantrel::services
