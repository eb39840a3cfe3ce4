// A program for the crash tests of the platform's mutation layer: in the
// folder it is given, it writes durable.txt flushed, then volatile.txt and
// removes old.txt without flushing, then renames kept.txt to moved.txt and
// flushes the folder, then writes late.txt without flushing. Each step
// goes through the layer, so VANTREL_CRASH_AT can end it at any of them.
#include "platform/beneath.h"
#include "platform/mutations.h"

#include <fcntl.h>
#include <string>

int main(int argc, char** argv)
{
    using namespace vantrel::platform;
    if (argc != 2)
        return 2;
    const UniqueFd folder(::open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return 2;
    {
        NewFile file(folder.get(), "durable.txt", "durable.txt");
        file.write("durable");
        file.commit(true);
    }
    {
        NewFile file(folder.get(), "volatile.txt", "volatile.txt");
        file.write("volatile");
        file.commit(false);
    }
    mutations::unlinkAt(folder.get(), "old.txt", 0);
    mutations::renameAt(folder.get(), "kept.txt", folder.get(), "moved.txt", 0);
    syncFolder(folder.get(), argv[1]);
    {
        NewFile file(folder.get(), "late.txt", "late.txt");
        file.write("late");
        file.commit(false);
    }
    return 0;
}
