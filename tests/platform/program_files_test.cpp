/*
 * Checks how the folders of the library, the data and the manual are derived from the folder of a
 * binary. The first test passes folder names and a layout and compares all three results; the
 * second starts from the running test program. Folders are compared as text, so a missing slash at
 * the end is a failure.
 */
#include "platform/program_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace markplate {
namespace {

// Where the program's files are found from the folder of a binary: an installed tree by its folders, a
// build folder (or any other) by itself.
TEST(ProgramFiles, InstalledTreesAndBuildFoldersFindTheirFiles) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string prefix = root.path().toStdString() + "/usr/";
    // Only folders are made, no files. The library's folder exists under usr but not under opt,
    // which is what tells the two bin folders apart.
    ASSERT_TRUE(QDir().mkpath(root.filePath("usr/lib/arch/markplate")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("usr/bin")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("opt/bin")));
    const InstalledLayout layout{"lib/arch/markplate", "share/markplate", "share/doc/markplate", "bin"};
    const ProgramFolders installed{prefix + "lib/arch/markplate/", prefix + "share/markplate/",
                                   prefix + "share/doc/markplate/"};
    const std::string build = root.path().toStdString() + "/build/";
    const std::string lone = root.path().toStdString() + "/opt/bin/";
    // Input folders come with and without a final slash, while the expected ones always end in
    // one. The xlib case ends in the same letters as the library's folder, so a match has to begin
    // at a folder name.
    struct Case {
        const char* What;
        std::string Folder;
        ProgramFolders Expected;
    } cases[] = {
        {"the installed library (or bridge)", prefix + "lib/arch/markplate", installed},
        {"the installed program", prefix + "bin/", installed},
        {"a program in a bin folder without the library's folder", lone, {lone, lone, lone}},
        {"a build folder", build, {build, build, build}},
        {"a user's GIMP plug-in folder",
         "/home/u/.config/GIMP/2.10/plug-ins/markplate-gimp",
         {"/home/u/.config/GIMP/2.10/plug-ins/markplate-gimp/",
          "/home/u/.config/GIMP/2.10/plug-ins/markplate-gimp/",
          "/home/u/.config/GIMP/2.10/plug-ins/markplate-gimp/"}},
        {"a folder merely ending like the library's name",
         root.path().toStdString() + "/xlib/arch/markplate/",
         {root.path().toStdString() + "/xlib/arch/markplate/",
          root.path().toStdString() + "/xlib/arch/markplate/",
          root.path().toStdString() + "/xlib/arch/markplate/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const ProgramFolders found = ProgramFoldersOf(c.Folder, layout);
        EXPECT_EQ(found.Library, c.Expected.Library);
        EXPECT_EQ(found.Data, c.Expected.Data);
        EXPECT_EQ(found.Manual, c.Expected.Manual);
    }
}

// The test program itself lies in the build folder: everything is beside it.
TEST(ProgramFiles, TheRunningBinaryIsFoundWithItsRealFolder) {
    const std::string folder = ModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // canonicalPath resolves links and gives no final slash; with one added, the texts agree only
    // if ModuleFolder had already resolved its path.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).canonicalPath().toStdString() + "/", folder);
    EXPECT_EQ(CurrentProgramFolders().Data, folder);
}

} // namespace
} // namespace markplate
