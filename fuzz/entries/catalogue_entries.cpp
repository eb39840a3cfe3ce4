/*
 * Fuzz entries for the settings layer: the field reader and its number conversions, loading the
 * settings file, and loading a manifest. Each entry feeds the input through the catalogue code,
 * using a ScratchProgram for the file-based ones, and checks rules with require. A broken rule
 * escapes as InvariantBroken, while a DosError is caught only where an input may rightly cause it.
 * The writable tests decide when a round trip is expected: data must read back unchanged only when
 * all of its texts are writable.
 */
#include "catalogue/catalogue.h"
#include "catalogue/field_syntax.h"
#include "catalogue/keepable_names.h"
#include "catalogue/manifest.h"
#include "fuzz_entries.h"
#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "require.h"
#include "scratch_machine.h"

namespace vantrel::fuzz {

using catalogue::Catalogue;
using catalogue::CatalogueData;
using catalogue::FieldReader;
using platform::DosError;
namespace dos_errors = platform::dos_errors;

namespace {

// Returns one fixed text on every call and is given to each Catalogue below, so an input replays
// the same way on any run.
std::string today() { return "09-08-1997"; }

// A text the writer puts out as it is and the reader gives back the same:
// no comma or line break, no leading quote, no blanks at its ends.
bool writable(std::string_view text)
{
    // For example, "a b" is writable, but " a", "a," and "\"a" are not.
    return text.find_first_of(",\r\n") == std::string_view::npos && !text.starts_with('"') && !text.starts_with(' ')
        && !text.ends_with(' ');
}

std::string readOne(const std::string& text)
{
    // Callers append a line break, so a written line that splits into two fields fails here.
    FieldReader reader(text);
    std::string field = reader.read();
    require(reader.atEnd(), "one written line reads as one field: " + text);
    return field;
}

void checkConversions(const std::string& field)
{
    try {
        // Each conversion either succeeds, and then a value written with numberField must read
        // back equal, or fails with one of the DosErrors listed. Any other exception escapes.
        const int value = catalogue::toCheckBoxValue(field);
        require(value >= 0 && value <= 2, "a check box holds 0 to 2, not " + std::to_string(value));
        require(catalogue::toCheckBoxValue(readOne(catalogue::numberField(value) + "\r\n")) == value,
                "a written check box value reads back: " + field);
    } catch (const DosError& e) {
        require(e.number() == dos_errors::TypeMismatch || e.number() == dos_errors::InvalidPropertyValue,
                "a check box field fails with 13 or 380, not " + std::to_string(e.number()));
    }
    try {
        const std::int16_t number = catalogue::toInteger16(field);
        require(catalogue::toInteger16(readOne(catalogue::numberField(number) + "\r\n")) == number,
                "a written number reads back: " + field);
    } catch (const DosError& e) {
        // Overflow is the only failure accepted from the 16-bit conversion.
        require(e.number() == dos_errors::Overflow, "a number field fails with 6, not " + std::to_string(e.number()));
    }
}

bool writable(const CatalogueData& state)
{
    // True only if every slot's description and date text, and the Windows directory, are
    // writable. Otherwise settingsFile stops after the first write.
    for (const auto& slot : state.slots) {
        if (!writable(slot.description) || !writable(slot.dateText))
            return false;
    }
    return writable(state.windowsDirectory);
}

void requireSameSettings(const CatalogueData& written, const CatalogueData& read)
{
    // Walks the written slots, so read must hold at least as many. User files are not compared.
    for (std::size_t i = 0; i < written.slots.size(); ++i) {
        const auto& a = written.slots[i];
        const auto& b = read.slots[i];
        require(a.description == b.description && a.dateText == b.dateText && a.reserved == b.reserved,
                "slot " + std::to_string(i + 1) + " reads back as it was written");
    }
    require(written.windowsDirectory == read.windowsDirectory, "the Windows directory reads back");
    require(written.saveItems == read.saveItems, "the item check boxes read back");
}

// What a settings file may put into the program, whatever it holds: at most
// 21 user files, each a name the file can keep on a drive of the machine,
// and a Windows directory on a drive (or none).
void requireConfinedSettings(const platform::Machine& machine, const CatalogueData& state)
{
    const auto& files = state.userFiles.entries();
    require(files.size() <= catalogue::UserFileList::kLimit, "a settings file never yields more than 21 user files");
    require(state.restore.userFiles.size() <= catalogue::UserFileList::kLimit,
            "nor does the restore dialog's copy of the list");
    for (const auto& entry : files) {
        // A user file with any reason not to be kept breaks the rule.
        require(!catalogue::unkeepableReason(entry), "no user file the settings file cannot keep: " + entry);
        require(platform::isDrivePath(machine, entry), "no user file off the machine's drives: " + entry);
    }
    require(state.windowsDirectory.empty() || platform::isDrivePath(machine, state.windowsDirectory),
            "the Windows directory lies on a drive of the machine: " + state.windowsDirectory);
}

void requireDialogRules(const catalogue::RestoreSelection& dialog)
{
    for (std::size_t i = 0; i < catalogue::kItemCount; ++i) {
        require(dialog.values[i] >= 0 && dialog.values[i] <= 2, "a dialog check box holds 0 to 2");
        // A check box is enabled exactly when its value is nonzero.
        require(dialog.enabled[i] == (dialog.values[i] != 0), "only the items the configuration holds can be chosen");
    }
    require(dialog.userFileSelected.size() == dialog.userFiles.size(), "one selection mark per user file");
}

} // namespace

void fieldReader(std::string_view input)
{
    FieldReader reader {std::string(input)};
    std::size_t reads = 0;
    while (!reader.atEnd()) {
        // Bounds the loop: a read that consumed nothing would push the count past the input's
        // length and fail here instead of looping forever.
        require(++reads <= input.size(), "every field read takes at least one character");
        const std::string field = reader.read();
        if (writable(field))
            require(readOne(field + "\r\n") == field, "a written text field reads back as itself: " + field);
        checkConversions(field);
    }
    // InvariantBroken is not a DosError, so the require(false) below escapes this catch.
    try {
        reader.read();
        require(false, "a read past the end gives no field");
    } catch (const DosError& e) {
        require(e.number() == dos_errors::InputPastEndOfFile, "a read past the end fails with 62");
    }
}

void settingsFile(std::string_view input)
{
    ScratchProgram program("settings");
    program.put("vantrel.ini", input);
    // The rebuild finds one manifest, and reports the other four missing.
    program.put("Config2.ini", "Rescued\r\nC:\\WINDOWS\r\n");

    Catalogue first(program.services(), today);
    // Starts from a Windows directory that exists on drive C: of the scratch machine, so the
    // confinement check holds if the load leaves it.
    first.dataForSetUp().windowsDirectory = "C:\\WINDOWS";
    first.LoadSettings();
    requireConfinedSettings(program.services().machine, first.dataForSetUp());
    // Whatever the file held, what came of it can be written: the main
    // window writes it when it closes. A DosError here escapes.
    first.WriteSettings();
    // A second load cannot be compared when texts would not round trip, so the input ends here.
    if (!writable(first.dataForSetUp()))
        return;

    // A fresh Catalogue over the same program folder, so its state comes only from the file that
    // the first Catalogue wrote.
    Catalogue second(program.services(), today);
    second.LoadSettings();
    requireConfinedSettings(program.services().machine, second.dataForSetUp());
    requireSameSettings(first.dataForSetUp(), second.dataForSetUp());
}

void manifest(std::string_view input)
{
    ScratchProgram program("manifest");
    program.put("Config1.ini", input);

    Catalogue catalogue(program.services(), today);
    CatalogueData& state = catalogue.dataForSetUp();
    state.windowsDirectory = "C:\\WINDOWS";
    // The first slot is selected; its description is the one required to stay unchanged after a
    // load.
    state.selectedSlot = 0;
    const auto result = catalogue::LoadManifest(program.services(), state);
    // The scripted boxes answer Yes to every question, so a declined missing manifest cannot come
    // back.
    require(result != catalogue::ManifestLoad::MissingDeclined, "every question was answered Yes");
    requireDialogRules(state.restore);
    if (result == catalogue::ManifestLoad::Loaded) {
        for (const auto& entry : state.restore.userFiles)
            require(!entry.empty(), "empty user file lines are skipped");
    }
    // Whatever the manifest held, the slot lists can show it and the
    // settings file can be written.
    catalogue.WriteSettings();

    if (result != catalogue::ManifestLoad::Loaded)
        return;
    // A manifest fills the dialog alone; the program's own values stay.
    require(state.windowsDirectory == "C:\\WINDOWS", "the program's Windows directory stays");
    require(state.slots[0].description == catalogue::initialData().slots[0].description,
            "the slot's description stays");
    // The reload is compared only when both restore texts would round trip through the writer.
    if (!writable(state.restore.description) || !writable(state.restore.windowsDirectory))
        return;
    // Saved again with the items it holds, it loads the same.
    CatalogueData saved = state;
    saved.slots[0].description = state.restore.description;
    saved.windowsDirectory = state.restore.windowsDirectory;
    saved.saveItems = state.restore.values;
    // User files are left out of the saved manifest; the reload compares only the description, the
    // Windows directory and the item values.
    saved.userFiles.clear();
    catalogue::WriteManifest(program.services(), saved);
    // Starts from initial data rather than state, so matching values can only come from the
    // manifest just written.
    CatalogueData reloaded = catalogue::initialData();
    reloaded.selectedSlot = 0;
    require(catalogue::LoadManifest(program.services(), reloaded) == catalogue::ManifestLoad::Loaded,
            "a written manifest loads");
    require(reloaded.restore.description == state.restore.description, "the description reads back");
    require(reloaded.restore.windowsDirectory == state.restore.windowsDirectory, "the Windows directory reads back");
    require(reloaded.restore.values == state.restore.values, "the item values read back");
}

} // namespace vantrel::fuzz
