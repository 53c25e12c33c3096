/*
 * Tests the `config` subcommands by running the real executable and checking its exit status, its
 * output and the settings file it leaves on disk. Each command is a process of its own, so a value
 * set by one reaches the next through that file in the fixture's configuration folder, and the
 * order of commands within a test matters. The tests cover typed values, refused input, failed
 * writes, defaults and limits, unreadable lines and writers running at once.
 */
#include "cli_test.h"
#include "settings/settings_fixture.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace markplate::testing {
namespace {

// The program runs with the test's own configuration folder, which it inherits from the environment.
class ConfigCommand : public SettingsTest {
protected:
    std::string SettingsPath() const { return ConfigFolder() + "/markplate/settings.conf"; }
    static CommandResult Config(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "config");
        return RunMarkplate(arguments);
    }
    // The value of one line "Name<TAB>value" of the effective settings.
    static std::string Field(const std::string& output, const std::string& name) {
        // The tab is part of the prefix, so asking for "Grid" would not match the line of "GridX".
        // A name without a line gives "<missing>", which differs from the values the tests expect
        // and shows up in the failure message.
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(name + "\t"))
                return line.substr(name.size() + 1);
        return "<missing>";
    }
};

// Each row is set, read back with `get` and then looked for in `list`. Without --type, GridX and
// ShowGrid become integers ("true" is stored as 1), PrintScaling becomes binary, and Zoom stays a
// string although "150" looks like a number; with --type the given type decides. Floats are the
// eight bytes of a double, lowest byte first: 1.5 is 3FF8000000000000 in hexadecimal, hence 00 00
// 00 00 00 00 f8 3f.
TEST_F(ConfigCommand, SetGetListAndUnsetKeepTypes) {
    struct Row {
        std::vector<std::string> set;
        std::string listed; // the line "list" shows
        std::string got;    // what "get" prints
    } rows[] = {
        {{"GridX", "1260"}, "GridX\tinteger\t1260", "1260"},
        {{"ShowGrid", "true"}, "ShowGrid\tinteger\t1", "1"},
        {{"PrintScaling", "1.5"},
         "PrintScaling\tbinary\t00 00 00 00 00 00 f8 3f\t(float 1.5)",
         "00 00 00 00 00 00 f8 3f"},
        {{"DefaultLinks", "0.2500  0.2500;"}, "DefaultLinks\tstring\t\"0.2500  0.2500;\"", "0.2500  0.2500;"},
        {{"Zoom", "150"}, "Zoom\tstring\t\"150\"", "150"},
        {{"TreeWidth", "121", "--type", "integer"}, "TreeWidth\tinteger\t121", "121"},
        {{"Blob", "00f8 3F", "--type=binary"}, "Blob\tbinary\t00 f8 3f", "00 f8 3f"},
        {{"Half", "0.5", "--type", "float"},
         "Half\tbinary\t00 00 00 00 00 00 e0 3f\t(float 0.5)",
         "00 00 00 00 00 00 e0 3f"},
    };
    // Grows in the order the rows are set, because `list` is compared as one text and must show
    // the values in the order they were first written.
    std::string expectedList;
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"set"};
        arguments.insert(arguments.end(), row.set.begin(), row.set.end());
        CommandResult set = Config(arguments);
        ASSERT_EQ(set.status, 0) << set.err;
        CommandResult got = Config({"get", row.set[0]});
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.out, row.got + "\n");
        expectedList += row.listed + "\n";
    }
    CommandResult list = Config({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, expectedList);
    EXPECT_EQ(list.err, "");

    EXPECT_EQ(Config({"unset", "zoom"}).status, 0) << "names ignore case";
    EXPECT_EQ(Config({"get", "Zoom"}).status, 1);
    // The value begins with a dash and must still be taken as a number, not as an option.
    EXPECT_EQ(Config({"set", "GridX", "-7"}).status, 0);
    EXPECT_EQ(Config({"get", "GridX"}).out, "-7\n");
    std::ifstream file(SettingsPath());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[Software\\Quorvex\\Pixelyard\\Markplate]"), std::string::npos);
}

// GridX is set to 5 first and read again at the end, to show that none of the refused commands
// changed it. Among the bad values, 2147483648 is one more than a signed 32-bit integer holds,
// "0g" has a character that is no hexadecimal digit, "abc" has half a byte too many, and a second
// --type is refused instead of overriding the first.
TEST_F(ConfigCommand, ErrorsAreOneLineWithStatusOne) {
    ASSERT_EQ(Config({"set", "GridX", "5"}).status, 0);
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frob"},
        {"get"},
        {"get", "Missing"},
        {"set", "GridX"},
        {"set", "GridX", "ten"},
        {"set", "GridX", "2147483648"},
        {"set", "PrintScaling", "fast"},
        {"set", "Blob", "0g", "--type", "binary"},
        {"set", "Blob", "abc", "--type", "binary"},
        {"set", "X", "1", "--type", "double"},
        {"set", "X", "1", "--type"},
        {"set", "X", "1", "--type", "integer", "--type=string"},
        {"set", "X", "1", "--kind", "integer"},
        {"unset", "Missing"},
        {"list", "extra"},
        {"effective", "extra"},
    };
    for (const auto& arguments : bad) {
        CommandResult result = Config(arguments);
        std::string shown;
        for (const auto& argument : arguments)
            shown += argument + " ";
        EXPECT_EQ(result.status, 1) << shown;
        EXPECT_TRUE(result.err.starts_with("markplate: ")) << shown << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << shown << result.err;
    }
    EXPECT_EQ(Config({"get", "GridX"}).out, "5\n") << "failed commands change nothing";
}

TEST_F(ConfigCommand, AFailedWriteKeepsTheFileAndGivesTheReason) {
    const std::filesystem::path folder = std::filesystem::path(SettingsPath()).parent_path();
    // Lists what lies in the settings folder, so that a temporary or backup file left by a failed
    // write shows up as a difference. The lock file is left out because its presence says nothing
    // about a failed write. A folder that does not exist yet gives an empty set.
    auto names = [&] {
        std::set<std::string> found;
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename() != "settings.conf.lock")
                    found.insert(entry.path().filename().string());
        return found;
    };
    // First with no settings file, then over one: under the limit a file can be read but not written.
    RunSetup limited;
    // One byte is less than any of the changes has to write, so writing fails with EFBIG. Passing
    // this limit also raises SIGXFSZ, which ends a process by default; RunMarkplate would then
    // report -1, so the status 1 expected below shows that the program lived to report the error
    // itself.
    limited.fileSizeLimit = 1;
    const std::vector<std::vector<std::string>> changes = {
        {"config", "set", "GridX", "7"},
        {"config", "set", "Notes", std::string(500, 'n')},
        {"config", "unset", "GridX"},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i][1] + " " + changes[i][2]);
        // The first change runs with no settings file. From the second on there is one, written
        // without the limit; its GridX also gives the last change something to unset, so that this
        // one fails on the write and not on a missing name.
        if (i == 1) {
            ASSERT_EQ(Config({"set", "GridX", "5"}).status, 0);
        }
        const std::string text = FileText();
        const std::set<std::string> before = names();
        CommandResult result = RunMarkplate(changes[i], limited);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(std::strerror(EFBIG)), std::string::npos) << result.err;
        EXPECT_EQ(FileText(), text);
        EXPECT_EQ(names(), before) << "nothing is left beside the file";
    }
}

TEST_F(ConfigCommand, EffectiveShowsTheEditorSettingsWithDefaultsAndLimits) {
    CommandResult empty = Config({"effective"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(Field(empty.out, "GridX"), "2520");
    EXPECT_EQ(Field(empty.out, "PrintAsBitmap"), "true");
    EXPECT_EQ(Field(empty.out, "UndoHistory"), "5");
    EXPECT_EQ(Field(empty.out, "PrintScaling"), "1");
    EXPECT_EQ(Field(empty.out, "DefaultLinkPoints"), "(0.5, 0) (0.5, 1) (0, 0.5) (1, 0.5)");
    // This has to be checked before the loop below, whose `set` commands create the file.
    EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << "reading creates no file";

    for (std::vector<std::string> set : {std::vector<std::string>{"GridX", "0"},
                                         {"PrintScaling", "-2"},
                                         {"GridY", "abc", "--type", "string"},
                                         {"DefaultLinks", "0.25  0.25;1  1;0.25  0.25;"}}) {
        set.insert(set.begin(), "set");
        ASSERT_EQ(Config(set).status, 0);
    }
    // Stored values are limited when read: GridX 0 shows as 1, PrintScaling -2 as 1e-06, and the
    // link point (0.25, 0.25), stored twice, appears once. GridY holds a string and falls back to
    // its default.
    CommandResult limited = Config({"effective"});
    EXPECT_EQ(Field(limited.out, "GridX"), "1");
    EXPECT_EQ(Field(limited.out, "GridY"), "2520") << "a string is no grid";
    EXPECT_EQ(Field(limited.out, "PrintScaling"), "1e-06");
    EXPECT_EQ(Field(limited.out, "DefaultLinkPoints"), "(0.25, 0.25) (1, 1)");
}

TEST_F(ConfigCommand, ABadLineIsReportedOnStderrAndKeptInABackupWhenAWriteDropsIt) {
    std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
    // 99999999999 does not fit in 32 bits, so the second line cannot be read; GridX then shows its
    // default while GridY on the third line still counts.
    const std::string text = "[Software\\Quorvex\\Pixelyard\\Markplate]\n\"GridX\" = integer 99999999999\n"
                             "\"GridY\" = integer 7\n";
    std::ofstream(SettingsPath()) << text;
    CommandResult result = Config({"effective"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Field(result.out, "GridX"), "2520");
    EXPECT_EQ(Field(result.out, "GridY"), "7") << "the other lines count";
    EXPECT_TRUE(result.err.starts_with("markplate: warning: ")) << result.err;
    EXPECT_NE(result.err.find("line 2"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists(SettingsPath())) << "a read-only command leaves the file alone";

    // This write drops the unreadable line, so the old file is kept first and the message names
    // the backup.
    CommandResult set = Config({"set", "GridX", "3"});
    EXPECT_EQ(set.status, 0);
    EXPECT_NE(set.err.find(SettingsPath() + ".damaged-"), std::string::npos) << set.err;
    EXPECT_EQ(Config({"get", "GridX"}).out, "3\n");
    // GridY came through the rewrite, and as the new file no longer holds the bad line, the
    // warning is gone.
    CommandResult clean = Config({"get", "GridY"});
    EXPECT_EQ(clean.out, "7\n");
    EXPECT_EQ(clean.err, "");
}

// Many processes set different values at the same moment; the file keeps every one of them.
TEST_F(ConfigCommand, ConcurrentProcessesKeepEveryValue) {
    constexpr int kProcesses = 12;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kProcesses; ++i) {
        // A QProcess can be neither copied nor moved, so the vector holds pointers.
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(MARKPLATE_EXE), {"config", "set", QString("Value%1").arg(i),
                                                       QString::number(i * 10), "--type", "integer"});
        processes.push_back(std::move(process));
    }
    // Waiting starts once all processes are started. Waiting in the loop above would run them one
    // after another, and they would not compete for the file.
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    CommandResult list = Config({"list"});
    // The order of the list depends on which process wrote first, so each line is searched for by
    // itself. The tab after the name keeps Value1 from matching Value10, and the newline makes the
    // whole number count: 10 would otherwise match 100 as well.
    for (int i = 0; i < kProcesses; ++i)
        EXPECT_NE(list.out.find("Value" + std::to_string(i) + "\tinteger\t" + std::to_string(i * 10) + "\n"),
                  std::string::npos)
            << list.out;
}

} // namespace
} // namespace markplate::testing
