// The per-user settings file: typed values (string, 32-bit integer, binary) grouped under key paths such as
// "Software\Quorvex\Pixelyard\Markplate". It is a text file in the user's configuration folder:
//
//     [Software\Quorvex\Pixelyard\Markplate]
//     "GridX" = integer 2520
//     "DefaultLinks" = string "0.5000  0.0000;"
//     "PrintScaling" = binary 00 00 00 00 00 00 f0 3f
//
// Strings are 8-bit texts written with the escapes \\ \" \t \r \n and \xHH, so the file stays plain ASCII
// and every byte comes back as it was stored. Every change re-reads the file under an exclusive lock and
// replaces it atomically, so that processes writing at the same time keep each other's values.
//
// A file edited by hand may hold lines that do not parse. Every other line still counts; each bad line is
// reported once with its number and skipped. The file itself is left alone until a write would drop those
// lines: the old file is then kept beside it as a backup first.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace markplate {

// An error of the settings store: a value that cannot be read strictly, or a file that cannot be written.
class ESettingsError : public Exception {
public:
    using Exception::Exception;
};

// The text of a settings file does not follow its format; the message names the line.
class ESettingsFormat : public ESettingsError {
public:
    using ESettingsError::ESettingsError;
};

struct SettingsBinary {
    std::vector<uint8_t> Bytes;
    bool operator==(const SettingsBinary&) const = default;
};

// One stored value: a string, a 32-bit integer or binary data.
using SettingsData = std::variant<std::string, int32_t, SettingsBinary>;

enum class SettingsType { String = 0, Integer = 1, Binary = 2 };
SettingsType TypeOf(const SettingsData& Data);
const char* TypeName(SettingsType Type); // "string", "integer", "binary"

struct SettingsValue {
    std::string Name;
    SettingsData Data;
    bool operator==(const SettingsValue&) const = default;
};

struct SettingsKey {
    std::string Path;
    std::vector<SettingsValue> Values; // in the order they were first written

    // Names compare without regard to ASCII case, as registry names do; the stored spelling is kept.
    const SettingsValue* Find(std::string_view Name) const;
    SettingsValue* Find(std::string_view Name);
    void Set(std::string_view Name, SettingsData Data);
    bool Remove(std::string_view Name);
    bool operator==(const SettingsKey&) const = default;
};

struct SettingsContent {
    std::vector<SettingsKey> Keys;

    const SettingsKey* FindKey(std::string_view Path) const;
    SettingsKey* FindKey(std::string_view Path);
    SettingsKey& AddKey(std::string_view Path); // the existing key or a new empty one
    bool operator==(const SettingsContent&) const = default;
};

// A key path in its stored form: backslash-separated, no empty parts, printable ASCII without "]" and '"'.
// Leading and trailing backslashes are dropped. Returns false for a path that cannot name a key.
bool NormalizeKeyPath(std::string_view Path, std::string& Normalized);

bool SameName(std::string_view A, std::string_view B);

std::string FormatSettings(const SettingsContent& Content);

// A line of a settings file that could not be read, with its 1-based number.
struct SettingsLineProblem {
    size_t Line = 0;
    std::string Reason;
    bool operator==(const SettingsLineProblem&) const = default;
};

struct SettingsText {
    SettingsContent Content;                  // every line that could be read
    std::vector<SettingsLineProblem> Skipped; // every line that could not, in file order
};

// Reads every line that parses and lists the others; never raises. A leading UTF-8 byte-order mark is
// ignored. A key listed again adds to the first; a value listed again replaces the earlier one, which is
// then listed as skipped. Values below a key line that cannot be read are skipped with it. Linear time.
SettingsText ReadSettingsText(std::string_view Text);
// The same, strict: raises ESettingsFormat naming the first line that does not parse.
SettingsContent ParseSettings(std::string_view Text);

// The escapes of string values; ParseSettingsString raises ESettingsFormat.
std::string QuoteSettingsString(std::string_view Text);
// Binary data as the file writes it: two lower-case hexadecimal digits a byte, separated by blanks.
std::string FormatSettingsBytes(const std::vector<uint8_t>& Bytes);

// $XDG_CONFIG_HOME/markplate/settings.conf, else ~/.config/markplate/settings.conf.
std::filesystem::path DefaultSettingsPath();

// Who hears about a damaged settings file. The default handler prints a warning on stderr; the user
// interface installs one that shows a notice. Returns the previous handler.
using SettingsProblemHandler = std::function<void(const std::string& Message)>;
SettingsProblemHandler SetSettingsProblemHandler(SettingsProblemHandler Handler);

class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path Path);

    const std::filesystem::path& Path() const { return FPath; }

    // The current content. Reads the file again only when it changed on disk. A missing file is empty.
    const SettingsContent& Read();

    // The lines of the file on disk that Read skipped.
    const std::vector<SettingsLineProblem>& Skipped() const { return FSkipped; }

    // Re-reads the file under the lock, applies the change and replaces the file atomically. When the file
    // holds lines that cannot be read, it is first kept as a backup beside itself, because the new file
    // will not hold them. Raises ESettingsError when the file cannot be written or the backup cannot be
    // made; the file is then as it was.
    void Update(const std::function<void(SettingsContent&)>& Change);

private:
    struct Stamp {
        bool Exists = false;
        uint64_t Device = 0, Inode = 0, Size = 0;
        int64_t Seconds = 0, Nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp CurrentStamp() const;
    // Loads the file into FContent and FSkipped. Returns what to report, once per version of the file.
    std::string Load();
    // Keeps the file on disk as a backup beside it; returns the backup's name. Raises ESettingsError.
    std::string KeepBackup() const;
    std::filesystem::path FPath;
    SettingsContent FContent;
    std::vector<SettingsLineProblem> FSkipped;
    bool FTooLarge = false; // the file was too large to be settings and was read as empty
    Stamp FStamp;
    bool FLoaded = false;
    std::string FKeepFile; // why the file on disk must not be replaced; empty when it may be
};

} // namespace markplate
