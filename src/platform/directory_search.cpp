/*
 * Reports whether a DOS pattern matches at least one entry that is not a folder, walking the
 * results until one lacks the Directory attribute.
 */
#include "platform/directory_search.h"

#include "platform/file_attributes.h"

namespace vantrel::platform {

bool findsAFile(DirectorySearch& search, std::string_view dosPath)
{
    const auto found = search.findFirst(dosPath);
    if (!found)
        return false;
    do {
        if ((found->current().attributes & attributes::Directory) == 0)
            return true;
    } while (found->next());
    return false;
}

} // namespace vantrel::platform
