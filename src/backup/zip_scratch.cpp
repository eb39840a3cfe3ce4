/*
 * Records which zip scratch files sit in the program folder when it is made, and after a failed
 * zip run deletes those that appeared since. A scratch file is a non-folder entry named "zi" plus
 * six characters with no dot. Files present beforehand are never removed.
 */
#include "backup/zip_scratch.h"

#include "platform/directory_search.h"
#include "platform/dos_error.h"
#include "platform/file_attributes.h"
#include "services/program_places.h"
#include "services/program_services.h"

#include <algorithm>

namespace vantrel::backup {

ZipScratch::ZipScratch(services::ProgramServices& services)
    : services_(services)
    , before_(files())
{
}

std::vector<std::string> ZipScratch::files() const
{
    std::vector<std::string> names;
    const auto found = services_.search.findFirst(services::inFolder(services_.programDirectory, "zi*"),
                                                  platform::SearchFilter::AnyEntry);
    if (!found)
        return names;
    do {
        const auto& entry = found->current();
        // For example, "zi4K9QX2" passes (eight characters, no dot), but "zip.exe" fails on both
        // length and dot.
        if ((entry.attributes & platform::attributes::Directory) == 0 && entry.longName.size() == 8
            && entry.longName.starts_with("zi") && entry.longName.find('.') == std::string::npos)
            names.push_back(entry.longName);
    } while (found->next());
    return names;
}

void ZipScratch::removeLeftBehind() const
{
    for (const auto& name : files()) {
        if (std::find(before_.begin(), before_.end(), name) == before_.end()) {
            const std::string path = services::inFolder(services_.programDirectory, name);
            // A DOS error from one delete is passed over, so the remaining names are still tried.
            platform::passOverDosError([&] { services_.files.deleteFiles(path, platform::DeleteScope::AllFiles); });
        }
    }
}

} // namespace vantrel::backup
