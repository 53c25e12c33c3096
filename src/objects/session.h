// The one setup a process makes before it reads or copies diagram objects.
#pragma once

#include "model/object_list.h"

namespace markplate {

// While a session lives, object lists read object records (files, copies, undo snapshots, the
// clipboard) back as the stored classes of the class table. The CLI, the plug-in and each test program
// create one for as long as they run; nothing else installs the table. Sessions nest: one made while
// another lives puts the other's table back when it ends.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    TObjectFactory FPreviousClasses;
};

} // namespace markplate
