/*
 * Checks the text format of the settings file and then the handling of the file on disk.
 * ParseSettings is strict and throws at a bad line, while ReadSettingsText keeps what it can read
 * and lists the lines it skipped; the stores build on the tolerant behaviour. The format tests
 * work on strings alone. The file tests use the fixture's temporary folder and its list of
 * reported problems, and cover damaged files, backups, failed writes and several writers at once.
 */
#include "settings/program_setup.h"
#include "settings/settings_fixture.h"

#include <algorithm>
#include <csignal>
#include <iterator>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace markplate::testing {
namespace {

// Returns the 256 byte values in order, including NUL and those above 0x7f. The counter is an int
// because a char could not reach 256 and the loop would not end.
std::string AllBytes() {
    std::string text;
    for (int byte = 0; byte < 256; ++byte)
        text += static_cast<char>(byte);
    return text;
}

TEST(SettingsFormat, RoundTripKeepsEveryByteTypeAndOrder) {
    SettingsContent content;
    SettingsKey& key = content.AddKey("Software\\Quorvex\\Pixelyard\\Markplate");
    key.Set("Text", std::string("say \"hi\"\\ \t\r\n") + AllBytes());
    // Names need escaping just as values do: this one contains the quote and the equals sign that
    // otherwise separate a name from its value.
    key.Set("name with = and \"quotes\"", std::string());
    key.Set("Min", INT32_MIN);
    key.Set("Max", INT32_MAX);
    key.Set("Empty", SettingsBinary{});
    key.Set("Bytes", SettingsBinary{{0x00, 0xf8, 0x3f, 0xff}});
    content.AddKey("Software\\Quorvex\\Pixelyard").Set("PixelyardPath", std::string("/opt/pixelyard/"));

    std::string text = FormatSettings(content);
    // Bytes from 0x80 up fail this check whether char is signed or not: as negative numbers they
    // fall below 0x20, as positive ones they are above 0x7f. They have to appear in the file as
    // escapes.
    for (char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "the file stays printable ASCII";
    EXPECT_NE(text.find("\"Max\" = integer 2147483647\n"), std::string::npos);
    EXPECT_NE(text.find("\"Bytes\" = binary 00 f8 3f ff\n"), std::string::npos);
    EXPECT_EQ(ParseSettings(text), content);
}

TEST(SettingsFormat, AcceptsCommentsBlankLinesAndCarriageReturns) {
    // Spaces around the path and the value are dropped, and none are needed around the equals
    // sign. The checks below also look up "X" as "x", and take a binary value without any bytes as
    // empty rather than as an error.
    SettingsContent content = ParseSettings("# comment\r\n; another\r\n\r\n  [ A\\B ]  \r\n"
                                            "  \"X\"=integer   -5  \r\n\"Y\" = binary\r\n");
    ASSERT_EQ(content.Keys.size(), 1u);
    EXPECT_EQ(content.Keys[0].Path, "A\\B");
    EXPECT_EQ(std::get<int32_t>(content.Keys[0].Find("x")->Data), -5);
    EXPECT_TRUE(std::get<SettingsBinary>(content.Keys[0].Find("Y")->Data).Bytes.empty());
}

TEST(SettingsFormat, RejectsTextThatIsNotASettingsFile) {
    // Each text must make the strict parser throw. Some are close to valid: 2147483648 is one more
    // than the largest 32-bit integer, "123" leaves half a byte over, and the \x escape has just
    // one digit.
    const char* damaged[] = {
        "garbage\n",
        "\"X\" = integer 1\n",               // before any key
        "[K]\n\"X\" = float 1.5\n",          // unknown type
        "[K]\n\"X\" = integer 2147483648\n", // beyond 32 bits
        "[K]\n\"X\" = integer 12abc\n",
        "[K]\n\"X\" = string \"open\n",
        "[K]\n\"X\" = string \"bad \\q escape\"\n",
        "[K]\n\"X\" = string \"\\x4\"\n",
        "[K]\n\"X\" = binary 0g\n",
        "[K]\n\"X\" = binary 123\n",
        "[K]\n\"X\" = integer 1 2\n",
        "[K]\n\"X\" = integer 1\n\"x\" = integer 2\n", // the same name twice
        "[K\\\\L]\n",
        "[K\n",
        "[K]\n\"X\" integer 1\n",
    };
    for (const char* text : damaged)
        EXPECT_THROW(ParseSettings(text), ESettingsFormat) << text;
    EXPECT_THROW(ParseSettings(std::string("[K]\n\"X\" = string \"a\0b\"\n", 24)), ESettingsFormat);
}

// Each case: the text, the values that count ("Key/Name=integer"), the lines that are skipped.
TEST(SettingsFormat, ReadingKeepsEveryLineThatParsesAndListsTheOthers) {
    // The integer limits must be checked rather than cut to 32 bits: 4294967296 would otherwise
    // become 0 and -2147483649 would become 2147483647. The smallest valid number, -2147483648, is
    // kept.
    struct Case {
        std::string text;
        std::vector<std::string> values;
        std::vector<size_t> skipped;
    } cases[] = {
        {"\xEF\xBB\xBF[K]\n\"A\" = integer 1\n", {"K/A=1"}, {}},
        {"[K]\n\"A\" = integer 1\nbroken\n\"B\" = integer 2\n", {"K/A=1", "K/B=2"}, {3}},
        {"[K]\n\"A\" = integer 4294967296\n\"B\" = integer -2147483649\n\"C\" = integer -2147483648\n",
         {"K/C=-2147483648"},
         {2, 3}},
        // Values below a key line that cannot be read do not fall to the key before it.
        {"[K]\n\"A\" = integer 1\n[K\\\\L]\n\"B\" = integer 2\n[M]\n\"C\" = integer 3\n",
         {"K/A=1", "M/C=3"},
         {3, 4}},
        {"\"A\" = integer 1\n[K]\n", {}, {1}},
        // A key listed twice adds to the first; a value listed twice: the later line counts.
        {"[K]\n\"A\" = integer 1\n[L]\n\"B\" = integer 2\n[k]\n\"a\" = integer 3\n\"C\" = integer 4\n",
         {"K/A=3", "K/C=4", "L/B=2"},
         {2}},
        {"\xEF\xBB\xBF", {}, {}},
        {"\xEF\xBB[K]\n", {}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsText read = ReadSettingsText(c.text);
        std::vector<std::string> values;
        // std::get throws if the value has another type, so the cases in this table may hold
        // integers only.
        for (const auto& key : read.Content.Keys)
            for (const auto& value : key.Values)
                values.push_back(key.Path + "/" + value.Name + "=" +
                                 std::to_string(std::get<int32_t>(value.Data)));
        // The expected lists are in alphabetical order, so the order in which keys and values were
        // read is not checked here.
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, c.values);
        std::vector<size_t> skipped;
        for (const auto& problem : read.Skipped) {
            skipped.push_back(problem.Line);
            EXPECT_FALSE(problem.Reason.empty());
        }
        EXPECT_EQ(skipped, c.skipped);
        // Ties the two readers together: where nothing was skipped the strict parser must return
        // the same content, and where a line was skipped it must throw.
        if (c.skipped.empty())
            EXPECT_EQ(ParseSettings(c.text), read.Content);
        else
            EXPECT_THROW(ParseSettings(c.text), ESettingsFormat);
    }
}

// Tens of thousands of values and bad lines read in one pass; a search per line would take minutes here.
TEST(SettingsFormat, ManyValuesAndManyBadLinesReadInOnePass) {
    constexpr int kValues = 100000;
    std::string text = "[K]\n";
    for (int i = 0; i < kValues; ++i)
        text += "\"V" + std::to_string(i) + "\" = integer " + std::to_string(i) + "\n";
    // These names equal the ones above apart from case, but "x" is no integer. The bad lines must
    // therefore be skipped without replacing the good values or counting as values themselves.
    for (int i = 0; i < kValues; ++i)
        text += "\"v" + std::to_string(i) + "\" = integer x\n";
    SettingsText read = ReadSettingsText(text);
    ASSERT_EQ(read.Content.Keys.size(), 1u);
    ASSERT_EQ(read.Content.Keys[0].Values.size(), size_t(kValues));
    EXPECT_EQ(std::get<int32_t>(read.Content.Keys[0].Values[kValues - 1].Data), kValues - 1);
    ASSERT_EQ(read.Skipped.size(), size_t(kValues));
    // One key line, 100000 good lines and 100000 bad ones make the last bad line number 200001.
    EXPECT_EQ(read.Skipped.back().Line, size_t(2 * kValues + 1));
}

// Whatever a bad line holds, its reason is one short printable line.
TEST(SettingsFormat, ReasonsQuoteOnlyAShortPrintablePieceOfTheLine) {
    // The first bad value is 5000 digits long and ends in a control character; the second type
    // name contains an escape character. A reason that copied the line as it stands would fail the
    // length check or the character check below.
    std::string line = "[K]\n\"A\" = integer " + std::string(5000, '7') + "\x01\n\"B\" = str\x1b[31m\n";
    SettingsText read = ReadSettingsText(line);
    ASSERT_EQ(read.Skipped.size(), 2u);
    for (const auto& problem : read.Skipped) {
        EXPECT_LT(problem.Reason.size(), 120u) << problem.Reason;
        for (char c : problem.Reason)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << problem.Reason;
    }
}

TEST(SettingsFormat, KeyPathsAreNormalisedOrRefused) {
    std::string path;
    // One backslash at either end is dropped, so both spellings name the same key.
    EXPECT_TRUE(NormalizeKeyPath("\\Software\\Quorvex\\", path));
    EXPECT_EQ(path, "Software\\Quorvex");
    // A "]" or a line break would break up the key line in the file. Spaces at the ends are
    // refused because reading a key line trims them, so such a path would not come back the same.
    for (const char* bad : {"", "\\", "A\\\\B", "A]B", "A\"B", "A\nB", "A \\", " A"})
        EXPECT_FALSE(NormalizeKeyPath(bad, path)) << bad;
}

using SettingsFileTest = SettingsTest;

TEST_F(SettingsFileTest, MissingFolderReadsEmptyAndTheFirstWriteCreatesIt) {
    std::string nested = ConfigFolder() + "/not/yet/there";
    // Replaces the folder set by the fixture before any store is opened. The new path lies inside
    // the temporary folder, and TearDown still puts back the user's own value.
    setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
    TProgramSetupRegistry reader(kMarkplateSettingsKey, true);
    EXPECT_FALSE(reader.HasKey());
    EXPECT_EQ(reader.ReadIntegerDef("GridX", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(nested)) << "a read-only store writes nothing";

    TProgramSetupRegistry writer(kMarkplateSettingsKey, false);
    writer.WriteInteger("GridX", 5);
    EXPECT_TRUE(std::filesystem::exists(nested + "/markplate/settings.conf"));
    EXPECT_EQ(TProgramSetupRegistry(kMarkplateSettingsKey, true).ReadIntegerDef("GridX", 7), 5);
    EXPECT_TRUE(Problems.empty());
}

// Finds the backups by the start of their name, in the folder of the settings file. That folder
// must exist, since directory_iterator throws otherwise.
std::vector<std::filesystem::path> Backups() {
    std::vector<std::filesystem::path> backups;
    for (const auto& entry : std::filesystem::directory_iterator(DefaultSettingsPath().parent_path()))
        if (entry.path().filename().string().starts_with("settings.conf.damaged-"))
            backups.push_back(entry.path());
    return backups;
}

// The tests write this line by hand and then read through kMarkplateSettingsKey, so the two must
// name the same key.
const std::string kPluginKey = "[Software\\Quorvex\\Pixelyard\\Markplate]\n";

TEST_F(SettingsFileTest, BadLinesAreSkippedAndReportedOnceWhileTheFileIsLeftAlone) {
    const std::string text = "\xEF\xBB\xBF# edited by hand\n" + kPluginKey +
                             "\"GridX\" = integer 5\n"
                             "\"GridY\" = integer 99999999999\n" // line 4: out of range
                             "GridZ = 3\n"                       // line 5: a typo
                             "\"ShowGrid\" = integer 1\n";
    WriteFileText(text);
    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    EXPECT_EQ(store.ReadIntegerDef("GridX", 2520), 5);
    EXPECT_EQ(store.ReadIntegerDef("GridY", 2520), 2520);
    EXPECT_TRUE(store.ReadBoolDef("ShowGrid", false));
    // Opens the same damaged file a second time; the check of Problems below expects that this
    // adds no second report.
    TProgramSetupRegistry again(kMarkplateSettingsKey, true);
    EXPECT_EQ(again.ReadIntegerDef("GridX", 2520), 5);

    ASSERT_EQ(Problems.size(), 1u) << "reported once";
    EXPECT_NE(Problems[0].find("is damaged"), std::string::npos) << Problems[0];
    EXPECT_NE(Problems[0].find("line 4 (integer out of the 32-bit range"), std::string::npos) << Problems[0];
    EXPECT_NE(Problems[0].find("line 5 ("), std::string::npos) << Problems[0];
    EXPECT_EQ(Problems[0].find("line 3 "), std::string::npos) << Problems[0];
    // This store may write, but deleting a name that is not there changes nothing. The bad lines
    // must stay in the file, and no backup is made.
    TProgramSetupRegistry writer(kMarkplateSettingsKey, false);
    EXPECT_FALSE(writer.DeleteValue("NotThere"));
    EXPECT_EQ(FileText(), text) << "reading, or a write that changes nothing, leaves the file as it is";
    EXPECT_TRUE(Backups().empty());
}

TEST_F(SettingsFileTest, AWriteThatDropsLinesKeepsTheOldFileAsABackupFirst) {
    // The three cases differ in how much can be read: all but one line, nothing at all, and a file
    // of more than 17 MiB that is refused for its size. GridY reads as the default 2520 where no
    // value for it was read.
    struct Case {
        const char* what;
        std::string text;
        int32_t gridY; // what GridY reads as before the write
    } cases[] = {
        {"a bad line", kPluginKey + "\"GridY\" = integer 7\n\"GridX\" = integer 12abc\n", 7},
        {"garbage", "\x01\x02 this is no settings file \xff\n", 2520},
        {"too large", kPluginKey + "\"X\" = binary " + std::string(17u << 20, ' ') + "\n", 2520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a clean start, as the checks count the backups and take the last
        // reported problem.
        Problems.clear();
        std::filesystem::remove_all(DefaultSettingsPath().parent_path());
        WriteFileText(c.text);

        EXPECT_EQ(TProgramSetupRegistry(kMarkplateSettingsKey, true).ReadIntegerDef("GridY", 2520), c.gridY);
        TProgramSetupRegistry store(kMarkplateSettingsKey, false);
        store.WriteInteger("GridX", 10);
        std::vector<std::filesystem::path> backups = Backups();
        ASSERT_EQ(backups.size(), 1u);
        std::ifstream in(backups[0], std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Compared inside EXPECT_TRUE, so a failure prints only the message and not both texts,
        // which are over 17 MiB long in the last case.
        EXPECT_TRUE(kept == c.text) << "the backup holds the old bytes";
        ASSERT_FALSE(Problems.empty());
        EXPECT_NE(Problems.back().find(backups[0].string()), std::string::npos) << Problems.back();

        TProgramSetupRegistry reader(kMarkplateSettingsKey, true);
        EXPECT_EQ(reader.ReadInteger("GridX"), 10);
        EXPECT_EQ(reader.ReadIntegerDef("GridY", 2520), c.gridY) << "what could be read is kept";
        // The write has replaced the damaged file with one that reads without skipped lines. That
        // is why the next write makes no backup and reports nothing.
        EXPECT_TRUE(reader.File().Skipped().empty());
        size_t told = Problems.size();
        store.WriteInteger("GridX", 11);
        EXPECT_EQ(Backups().size(), 1u) << "a clean file needs no backup";
        EXPECT_EQ(Problems.size(), told);
    }
}

TEST_F(SettingsFileTest, AFileChangedByAnotherWriterIsReadAgain) {
    // Both stores are opened before the first write, so what they know at the start is out of date
    // as soon as the other one writes.
    TProgramSetupRegistry first(kMarkplateSettingsKey, false);
    TProgramSetupRegistry second(kMarkplateSettingsKey, false);
    first.WriteString("Name", "one");
    EXPECT_EQ(second.ReadString("Name"), "one");
    second.WriteString("Name", "two");
    second.WriteInteger("Other", 3);
    EXPECT_EQ(first.ReadString("Name"), "two");
    first.WriteInteger("Third", 4); // must not drop what the second store wrote
    EXPECT_EQ(second.ReadInteger("Other"), 3);
    EXPECT_EQ(second.ReadInteger("Third"), 4);
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheFileAsItWas) {
    TProgramSetupRegistry store(kMarkplateSettingsKey, false);
    store.WriteInteger("GridX", 5);
    std::string before = FileText();
    // A file size limit makes the write fail part-way, whoever runs the test.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which would end the process. With the signal ignored,
    // the write returns an error instead, and the store can turn it into an exception.
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The 64 spare bytes are far fewer than the 4096 that the new value needs. Only the soft limit
    // is lowered, so the old one can be set again afterwards.
    small.rlim_cur = before.size() + 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // EXPECT rather than ASSERT matters here: an ASSERT would leave the function on failure and
    // keep the small limit for the rest of the process. The limit is raised again before the old
    // signal handling returns.
    EXPECT_THROW(store.WriteString("Big", std::string(4096, 'x')), ESettingsError);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(store.ReadInteger("GridX"), 5);
    // The failed value must not remain in the store's memory either.
    EXPECT_FALSE(store.ValueExists("Big"));
    for (const auto& entry : std::filesystem::directory_iterator(DefaultSettingsPath().parent_path()))
        EXPECT_TRUE(entry.path().filename() == "settings.conf" ||
                    entry.path().filename() == "settings.conf.lock")
            << "no temporary file is left behind: " << entry.path();
}

// Two processes write different values into the same file at the same time; every value must survive.
TEST_F(SettingsFileTest, TwoProcessesWritingAtOnceKeepBothTheirValues) {
    constexpr int kValues = 60;
    TProgramSetupRegistry(kMarkplateSettingsKey, false).WriteInteger("Start", 1);
    // The child waits on this pipe until the parent is ready to write.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    auto writeValues = [&](const std::string& prefix) {
        // Each process opens its own store after the fork, so the two have only the file in
        // common.
        TProgramSetupRegistry store(kMarkplateSettingsKey, false);
        for (int i = 0; i < kValues; ++i)
            store.WriteInteger(prefix + std::to_string(i), i);
    };
    if (child == 0) {
        char go = 0;
        // Without closing its own copy of the write end, the child would wait forever if the
        // parent ended before sending the byte.
        close(ready[1]);
        // Status 2 means that the start byte did not arrive, and 3 below that a write threw. The
        // parent expects 0.
        int status = read(ready[0], &go, 1) == 1 ? 0 : 2;
        try {
            writeValues("Child");
        } catch (...) {
            status = 3;
        }
        // _exit skips destructors and exit handlers. If the child returned from the test instead,
        // it would go on running the test program and its copy of the fixture would delete the
        // folder the parent is using.
        _exit(status);
    }
    close(ready[0]);
    ASSERT_EQ(write(ready[1], "g", 1), 1); // both start together
    close(ready[1]);
    writeValues("Parent");
    int status = 0;
    // Waits for the child to finish, so that its last values are in the file before they are
    // checked.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    for (int i = 0; i < kValues; ++i) {
        // The default -1 is never a written value, so a lost one cannot pass as found.
        EXPECT_EQ(store.ReadIntegerDef("Child" + std::to_string(i), -1), i);
        EXPECT_EQ(store.ReadIntegerDef("Parent" + std::to_string(i), -1), i);
    }
    EXPECT_EQ(store.ReadIntegerDef("Start", -1), 1);
    EXPECT_TRUE(Problems.empty());
}

} // namespace
} // namespace markplate::testing
