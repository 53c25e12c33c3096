// Where the program's own files are: the plug-in library, the template palette and the manual. In a build
// folder (and in a user's GIMP plug-in folder) they all lie beside the binary; in an installed tree the
// library lies in <prefix>/lib/<architecture>/markplate, the palette in <prefix>/share/markplate and the
// manual in <prefix>/share/doc/markplate.
#pragma once

#include <string>

namespace markplate {

// The folders of an installed tree, relative to its prefix, as the install rules place them.
struct InstalledLayout {
    std::string LibraryFolder; // "lib/x86_64-linux-gnu/markplate"
    std::string DataFolder;    // "share/markplate"
    std::string ManualFolder;  // "share/doc/markplate"
    std::string ProgramFolder; // "bin"
};

// The layout this build installs.
const InstalledLayout& BuiltLayout();

// The folder of the binary this code runs in (the plug-in library, or the executable it is linked into),
// ending with '/'; empty when it cannot be told.
std::string ModuleFolder();

// The program's files found from the folder of a binary, each ending with '/'. A folder that is the
// layout's library folder (or its program folder) of an installed tree gives that tree's folders; any
// other folder gives itself for everything.
struct ProgramFolders {
    std::string Library; // where libMarkplate.so is looked for
    std::string Data;    // the template palette
    std::string Manual;  // Markplate.html and its pictures
};
ProgramFolders ProgramFoldersOf(const std::string& BinaryFolder, const InstalledLayout& Layout);

// ProgramFoldersOf(ModuleFolder(), BuiltLayout()).
ProgramFolders CurrentProgramFolders();

} // namespace markplate
