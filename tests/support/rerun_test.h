#pragma once

#include <string>

namespace vantrel::testing {

// What became of running the current test once more, alone, in another
// process: as root of a user namespace, or as an ordinary user.
struct TestRerun {
    bool available = false; // false: the system refused to run it so
    std::string why;        // why it was refused
    int exitCode = -1;
    std::string output; // the test program's output and errors, for a failure message
    bool ran = false;   // the test program reports that it ran and passed exactly that test
};

// What needs root (a mount, a process of another user) runs unprivileged
// in a user namespace whose root is the user: this runs the test now
// running again in `unshare --map-root-user --mount`. With `otherUsers` the
// user's subordinate ids are mapped too (newuidmap, and an entry in
// /etc/subuid), so that other users exist in it.
TestRerun rerunAsNamespaceRoot(bool otherUsers = false);

// What root could do anyway (write a read-only file) is seen by an
// ordinary user: run as root, this runs the test now running again as the
// user nobody.
TestRerun rerunAsOrdinaryUser();

} // namespace vantrel::testing
