/*
 * Reads, caches and rewrites a line-based text file of keys with typed values. SettingsTextReader
 * turns text into SettingsContent and lists the lines it had to skip; FormatSettings writes
 * content in the form that reader accepts. SettingsFile::Read serves the cached content while the
 * file's stamp is unchanged and otherwise calls Load. Update takes a lock, loads afresh, changes a
 * copy and replaces the file if the copy differs, first keeping a backup when the old file holds
 * something unreadable. Damage goes to a process-wide handler, once for each version of the file.
 */
#include "settings/settings_file.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace markplate {

namespace {

// A settings file is a few kilobytes; anything this large is not one and is not read into memory.
constexpr uint64_t kMaxSettingsFileSize = 16u << 20;

// Independent of the locale, and bytes outside A to Z pass unchanged. SameName and LowerName both
// build on it and so agree on which names are equal.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the character with IsHexDigit. Upper case is folded first: F
// becomes f, and 'f' - 'a' + 10 is 15.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return LowerAscii(c) - 'a' + 10;
}

const char kHexDigits[] = "0123456789abcdef";

// Why one line cannot be read; the reader turns it into a skipped line or, when strict, an error.
struct LineError {
    std::string Reason;
};

// User text quoted in a reason: escaped like a stored string and cut short, so that a report stays one
// readable line whatever the file holds.
std::string Snippet(std::string_view text) {
    constexpr size_t kShown = 40;
    std::string quoted = QuoteSettingsString(text.substr(0, kShown));
    // The limit counts characters before escaping, so an escape is not cut in half. The dots go in
    // front of the closing quote: 50 letters show as the first 40 and then the dots, inside the
    // quotes.
    if (text.size() > kShown)
        quoted.insert(quoted.size() - 1, "...");
    return quoted;
}

// Parses one line of the file; Position walks along it.
class LineReader {
public:
    explicit LineReader(std::string_view Line) : FLine(Line) {}

    // Thrown as LineError, which SettingsTextReader::Read catches for each line, so one bad line
    // does not stop the rest of the file.
    [[noreturn]] void Fail(const std::string& What) const { throw LineError{What}; }
    void SkipSpaces() {
        while (FPos < FLine.size() && (FLine[FPos] == ' ' || FLine[FPos] == '\t'))
            ++FPos;
    }
    // Moves past blanks as a side effect, so after a false result the position is at the next
    // character that is not blank.
    bool AtEnd() {
        SkipSpaces();
        return FPos >= FLine.size();
    }
    void Expect(char c, const char* What) {
        SkipSpaces();
        if (FPos >= FLine.size() || FLine[FPos] != c)
            Fail(std::string("expected ") + What);
        ++FPos;
    }
    std::string_view Word() {
        SkipSpaces();
        size_t start = FPos;
        while (FPos < FLine.size() && FLine[FPos] != ' ' && FLine[FPos] != '\t')
            ++FPos;
        return FLine.substr(start, FPos - start);
    }
    // Reads the opening quote up to the closing one and returns the text with its escapes
    // resolved; the position ends just behind the closing quote. It is the inverse of
    // QuoteSettingsString, but also takes text typed by hand, with raw tabs and bytes from 0x80
    // up.
    std::string Quoted() {
        Expect('"', "a quoted text");
        std::string text;
        for (;;) {
            if (FPos >= FLine.size())
                Fail("unterminated text");
            char c = FLine[FPos++];
            if (c == '"')
                return text;
            // Where char is signed, bytes from 0x80 up are negative and would count as control
            // characters without this cast.
            auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7f)
                Fail("control character in a text");
            if (c != '\\') {
                text += c;
                continue;
            }
            if (FPos >= FLine.size())
                Fail("unterminated text");
            char e = FLine[FPos++];
            switch (e) {
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case 'n':
                text += '\n';
                break;
            case 'x':
                // Exactly two digits belong to the escape: \x4a5 gives 4 * 16 + 10 = 74, the
                // letter J, followed by a plain 5.
                if (FPos + 2 > FLine.size() || !IsHexDigit(FLine[FPos]) || !IsHexDigit(FLine[FPos + 1]))
                    Fail("\\x needs two hexadecimal digits");
                text += static_cast<char>(HexValue(FLine[FPos]) * 16 + HexValue(FLine[FPos + 1]));
                FPos += 2;
                break;
            default:
                Fail("unknown escape " + Snippet(std::string("\\") + e));
            }
        }
    }
    int32_t Integer() {
        std::string_view word = Word();
        // Parsed as 64 bits so that 2147483648 is reported as out of range and not as something
        // that is no integer.
        int64_t value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error == std::errc::result_out_of_range ||
            (error == std::errc() && end == word.data() + word.size() &&
             (value < INT32_MIN || value > INT32_MAX)))
            Fail("integer out of the 32-bit range: " + Snippet(word));
        // An end before the last character means trailing text, as in 12abc. A leading plus sign
        // is refused too, because from_chars does not accept one.
        if (word.empty() || error != std::errc() || end != word.data() + word.size())
            Fail("not an integer: " + Snippet(word));
        return static_cast<int32_t>(value);
    }
    // Takes the rest of the line as pairs parted by blanks: 00 f8 3f gives the bytes 0, 248 and
    // 63, while 00f8 is refused. No pairs at all give an empty value, which is how FormatSettings
    // writes one.
    SettingsBinary Binary() {
        SettingsBinary binary;
        while (!AtEnd()) {
            std::string_view word = Word();
            if (word.size() != 2 || !IsHexDigit(word[0]) || !IsHexDigit(word[1]))
                Fail("binary data must be hexadecimal byte pairs: " + Snippet(word));
            binary.Bytes.push_back(static_cast<uint8_t>(HexValue(word[0]) * 16 + HexValue(word[1])));
        }
        return binary;
    }
    std::string_view Rest() const { return FLine.substr(FPos); }

private:
    std::string_view FLine;
    size_t FPos = 0;
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers must hold HandlerMutex while they use the returned reference.
SettingsProblemHandler& Handler() {
    static SettingsProblemHandler handler = [](const std::string& message) {
        std::cerr << "markplate: warning: " << message << std::endl;
    };
    return handler;
}

void Report(const std::string& message) {
    SettingsProblemHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        // Copied so that it runs without the lock: a handler may then take its time or call
        // SetSettingsProblemHandler itself without a deadlock. An empty handler silences the
        // reports.
        handler = Handler();
    }
    if (handler)
        handler(message);
}

// Damage is reported once per file version and process, however often the file is read again.
bool FirstReport(const std::string& identity) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    // The insertion succeeds just for an identity not seen before, so asking is also what marks it
    // as reported. A caller that gets true must see to it that the message is shown.
    return reported.insert(identity).second;
}

// An exclusive lock on the lock file beside the settings file, held for the object's lifetime.
class SettingsLock {
public:
    // The lock is on a file of its own because the settings file is replaced as a whole: a lock on
    // the old file would not hold back a writer that opens the new one. The lock file stays behind
    // after unlocking.
    explicit SettingsLock(const std::filesystem::path& settingsPath) {
        auto lockPath = settingsPath;
        lockPath += ".lock";
        FHandle = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FHandle < 0)
            throw ESettingsError("Cannot lock the settings file " + settingsPath.string() + ": " +
                                 ErrnoText(errno));
        // Waits until the lock is free; a signal merely restarts the wait.
        while (::flock(FHandle, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            // Saved because close may change errno. The handle is closed here by hand, since the
            // destructor does not run when the constructor throws.
            int error = errno;
            ::close(FHandle);
            throw ESettingsError("Cannot lock the settings file " + settingsPath.string() + ": " +
                                 ErrnoText(error));
        }
    }
    ~SettingsLock() {
        ::flock(FHandle, LOCK_UN);
        ::close(FHandle);
    }
    // A copy would unlock and close the same handle a second time.
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    int FHandle = -1;
};

// Reads the whole file; false when it does not exist. Raises ESettingsError for other failures.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, bool& tooLarge) {
    tooLarge = false;
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        // A missing file or folder is the normal state before the first write, so it is no error.
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw ESettingsError("Cannot read the settings file " + path.string() + ": " + ErrnoText(errno));
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(handle, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int error = errno;
            ::close(handle);
            throw ESettingsError("Cannot read the settings file " + path.string() + ": " + ErrnoText(error));
        }
        if (count == 0)
            break;
        // Exactly 16777216 bytes still pass, one more sets tooLarge. The text then holds just a
        // part of the file and must not be parsed.
        if (text.size() + static_cast<size_t>(count) > kMaxSettingsFileSize) {
            tooLarge = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(handle);
    return true;
}

// Replaces the file in one step (readers see the old or the new file, never a part of one); a failure
// leaves the old file as it was.
void ReplaceFile(const std::filesystem::path& path, const std::string& text) {
    try {
        WriteFileAtomically(path.string(), text);
    } catch (const EInOutError& error) {
        // Turned into ESettingsError so that callers of Update, such as DeleteValue, have one type
        // to catch.
        throw ESettingsError("Cannot write the settings file " + error.Message());
    }
}

std::string BackupName(const std::filesystem::path& path) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::string base = path.string() + ".damaged-" + stamp;
    std::string name = base;
    // The stamp is exact to the second; a second backup within the same second gets -2, the next
    // -3.
    for (int n = 2; std::filesystem::exists(name); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

} // namespace

SettingsType TypeOf(const SettingsData& Data) {
    // Right only while SettingsType numbers its values in the order of the alternatives in
    // SettingsData.
    return static_cast<SettingsType>(Data.index());
}

const char* TypeName(SettingsType Type) {
    switch (Type) {
    case SettingsType::String:
        return "string";
    case SettingsType::Integer:
        return "integer";
    case SettingsType::Binary:
        return "binary";
    }
    return "unknown";
}

// The sizes are compared first because std::equal reads as many characters from B as A has.
bool SameName(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

const SettingsValue* SettingsKey::Find(std::string_view Name) const {
    auto found =
        std::find_if(Values.begin(), Values.end(), [&](const auto& v) { return SameName(v.Name, Name); });
    return found == Values.end() ? nullptr : &*found;
}

SettingsValue* SettingsKey::Find(std::string_view Name) {
    // The cast is sound because this object is not const here; it saves a second copy of the
    // search.
    return const_cast<SettingsValue*>(std::as_const(*this).Find(Name));
}

// An existing value keeps its place and the spelling of its name, so setting width changes Width;
// its type may change with the data. A new value goes to the end, which may move the others and
// end pointers from Find.
void SettingsKey::Set(std::string_view Name, SettingsData Data) {
    if (auto* value = Find(Name))
        value->Data = std::move(Data);
    else
        Values.push_back({std::string(Name), std::move(Data)});
}

bool SettingsKey::Remove(std::string_view Name) {
    auto found =
        std::find_if(Values.begin(), Values.end(), [&](const auto& v) { return SameName(v.Name, Name); });
    if (found == Values.end())
        return false;
    Values.erase(found);
    return true;
}

const SettingsKey* SettingsContent::FindKey(std::string_view Path) const {
    auto found =
        std::find_if(Keys.begin(), Keys.end(), [&](const auto& k) { return SameName(k.Path, Path); });
    return found == Keys.end() ? nullptr : &*found;
}

SettingsKey* SettingsContent::FindKey(std::string_view Path) {
    return const_cast<SettingsKey*>(std::as_const(*this).FindKey(Path));
}

// Calling it for a key that exists changes nothing. The path is stored as given, so it should come
// from NormalizeKeyPath: FormatSettings writes it out without escapes.
SettingsKey& SettingsContent::AddKey(std::string_view Path) {
    if (auto* key = FindKey(Path))
        return *key;
    Keys.push_back({std::string(Path), {}});
    return Keys.back();
}

bool NormalizeKeyPath(std::string_view Path, std::string& Normalized) {
    while (!Path.empty() && Path.front() == '\\')
        Path.remove_prefix(1);
    while (!Path.empty() && Path.back() == '\\')
        Path.remove_suffix(1);
    // Outer blanks would not survive the trip through the file, where key lines are trimmed.
    if (Path.empty() || Path.find("\\\\") != std::string_view::npos || Path.front() == ' ' ||
        Path.back() == ' ')
        return false;
    for (char c : Path) {
        auto byte = static_cast<unsigned char>(c);
        // A path stands between brackets without quoting or escapes, so characters that would need
        // them are refused, and with them all bytes beyond ASCII.
        if (byte < 0x20 || byte >= 0x7f || c == ']' || c == '"')
            return false;
    }
    Normalized.assign(Path);
    return true;
}

std::string QuoteSettingsString(std::string_view Text) {
    std::string out = "\"";
    for (char c : Text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            // Bytes from 0x7f up are escaped one by one, which keeps the file plain ASCII even for
            // text that is not valid UTF-8: the bytes c3 a9 become \xc3\xa9.
            if (byte < 0x20 || byte >= 0x7f) {
                out += "\\x";
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 15];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string FormatSettingsBytes(const std::vector<uint8_t>& Bytes) {
    std::string text;
    for (uint8_t byte : Bytes) {
        if (!text.empty())
            text += ' ';
        // The high half comes first, as LineReader::Binary expects: 248 is 15 * 16 + 8 and gives
        // f8.
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

// The output has to read back through ReadSettingsText as equal content, since Update keeps the
// content in its cache without reading the new file. A change to the format therefore needs the
// same change in ReadLine. This header is the one source of comment lines in the output, as
// SettingsContent holds none.
std::string FormatSettings(const SettingsContent& Content) {
    std::string out = "# Markplate settings. One [key] per section, one typed value per line:\n"
                      "#   \"Name\" = string \"text\"   (escapes \\\\ \\\" \\t \\r \\n \\xHH)\n"
                      "#   \"Name\" = integer -12     (32-bit)\n"
                      "#   \"Name\" = binary 00 f8 3f (hexadecimal bytes)\n";
    for (const auto& key : Content.Keys) {
        out += "\n[" + key.Path + "]\n";
        for (const auto& value : key.Values) {
            out += QuoteSettingsString(value.Name) + " = ";
            if (const auto* text = std::get_if<std::string>(&value.Data)) {
                out += "string " + QuoteSettingsString(*text);
            } else if (const auto* number = std::get_if<int32_t>(&value.Data)) {
                out += "integer " + std::to_string(*number);
            } else {
                const auto& bytes = std::get<SettingsBinary>(value.Data).Bytes;
                // An empty value is the bare word, without a blank behind it; the reader takes it
                // as zero bytes.
                out += bytes.empty() ? "binary" : "binary " + FormatSettingsBytes(bytes);
            }
            out += '\n';
        }
    }
    return out;
}

namespace {

std::string LowerName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

// Builds the content line by line. Names are found through hash indexes, so that a file of many values
// reads in linear time.
class SettingsTextReader {
public:
    // Good for one call per object: the result is moved out at the end, while the indexes keep
    // their old entries.
    SettingsText Read(std::string_view text) {
        if (text.starts_with("\xEF\xBB\xBF")) // a byte-order mark left by an editor
            text.remove_prefix(3);
        size_t number = 0;
        while (!text.empty()) {
            ++number;
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            // Trim removes blanks and tabs only, so the carriage return of a Windows line end has
            // to go first.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            try {
                ReadLine(Trim(line), number);
            } catch (const LineError& error) {
                FResult.Skipped.push_back({number, error.Reason});
            }
        }
        // A value listed twice is reported at the earlier line, after later lines were seen.
        std::stable_sort(FResult.Skipped.begin(), FResult.Skipped.end(),
                         [](const auto& a, const auto& b) { return a.Line < b.Line; });
        return std::move(FResult);
    }

private:
    struct ValueIndex {
        size_t Position; // in the key's Values
        // The latest line that gave this value; it moves on with each repetition.
        size_t Line;
    };
    // Holds positions instead of pointers, because a vector moves its elements when it grows.
    struct KeyIndex {
        size_t Position; // in Content.Keys
        std::unordered_map<std::string, ValueIndex> Values;
    };

    // Handles one trimmed line: a comment, a key or a value. Nothing is stored until the whole
    // line has been read, so a faulty line leaves an earlier value of the same name in force.
    void ReadLine(std::string_view trimmed, size_t number) {
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';')
            return;
        LineReader reader(trimmed);
        if (trimmed.front() == '[') {
            FCurrent = nullptr;
            FBadKeyLine = number;
            if (trimmed.back() != ']' || trimmed.size() < 2)
                reader.Fail("a key line must end with ]");
            std::string path;
            if (!NormalizeKeyPath(Trim(trimmed.substr(1, trimmed.size() - 2)), path))
                reader.Fail("not a key path: " + Snippet(trimmed));
            // A key listed twice continues the first section and keeps its spelling. The size
            // taken here is the position the new key gets in the push_back below.
            auto [found, added] =
                FKeys.try_emplace(LowerName(path), KeyIndex{FResult.Content.Keys.size(), {}});
            if (added)
                FResult.Content.Keys.push_back({std::move(path), {}});
            // The pointer stays good while more keys are added, as an unordered_map does not move
            // its elements when it grows.
            FCurrent = &found->second;
            FBadKeyLine = 0;
            return;
        }
        if (trimmed.front() != '"')
            reader.Fail("expected a [key] or a \"name\" = type value line");
        if (!FCurrent) {
            if (FBadKeyLine != 0)
                reader.Fail("belongs to the key on line " + std::to_string(FBadKeyLine) +
                            ", which cannot be read");
            reader.Fail("a value before the first [key]");
        }
        std::string name = reader.Quoted();
        reader.Expect('=', "=");
        // The word ends at a blank, so one is needed between the type and its value, whereas the
        // equals sign may stand without any.
        std::string_view type = reader.Word();
        SettingsData data;
        if (type == "string")
            data = reader.Quoted();
        else if (type == "integer")
            data = reader.Integer();
        else if (type == "binary")
            data = reader.Binary();
        else
            reader.Fail("unknown type " + Snippet(type) + " (string, integer or binary)");
        if (!reader.AtEnd())
            reader.Fail("unexpected text after the value: " + Snippet(reader.Rest()));

        std::vector<SettingsValue>& values = FResult.Content.Keys[FCurrent->Position].Values;
        auto [found, added] =
            FCurrent->Values.try_emplace(LowerName(name), ValueIndex{values.size(), number});
        if (added) {
            values.push_back({std::move(name), std::move(data)});
            return;
        }
        // The later line counts, as it would when a line is added at the end by hand.
        FResult.Skipped.push_back({found->second.Line, "the value " + Snippet(name) +
                                                           " is listed again on line " +
                                                           std::to_string(number) + ", which counts"});
        values[found->second.Position].Data = std::move(data);
        found->second.Line = number;
    }

    SettingsText FResult;
    std::unordered_map<std::string, KeyIndex> FKeys;
    // Null before the first key line and after an unreadable one; FBadKeyLine tells the two apart,
    // being 0 in the first case.
    KeyIndex* FCurrent = nullptr;
    size_t FBadKeyLine = 0; // the key line that could not be read and whose values are skipped
};

} // namespace

SettingsText ReadSettingsText(std::string_view Text) {
    return SettingsTextReader().Read(Text);
}

SettingsContent ParseSettings(std::string_view Text) {
    SettingsText read = ReadSettingsText(Text);
    // A value listed twice counts as an error here as well, since it is among the skipped lines.
    // These are sorted, so the first entry names the earliest line.
    if (!read.Skipped.empty())
        throw ESettingsFormat("line " + std::to_string(read.Skipped[0].Line) + ": " + read.Skipped[0].Reason);
    return std::move(read.Content);
}

// Relative folders are passed over, as they would depend on the working directory. With
// XDG_CONFIG_HOME set to /cfg the result is /cfg/markplate/settings.conf. An empty path means no
// folder was found: SettingsFile then reads as empty and refuses to write.
std::filesystem::path DefaultSettingsPath() {
    std::filesystem::path folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            folder = std::filesystem::path(home) / ".config";
        } else if (const passwd* user = ::getpwuid(::getuid());
                   user && user->pw_dir && user->pw_dir[0] == '/') {
            folder = std::filesystem::path(user->pw_dir) / ".config";
        } else {
            return {};
        }
    }
    return folder / "markplate" / "settings.conf";
}

// Returns the former handler so that the caller can put it back later.
SettingsProblemHandler SetSettingsProblemHandler(SettingsProblemHandler NewHandler) {
    std::lock_guard lock(HandlerMutex());
    return std::exchange(Handler(), std::move(NewHandler));
}

SettingsFile::SettingsFile(std::filesystem::path Path) : FPath(std::move(Path)) {}

// Device and inode reveal a replaced file even when size and time are the same. A file that is
// absent gives the default stamp, so its emptiness is cached like any other content.
SettingsFile::Stamp SettingsFile::CurrentStamp() const {
    struct stat info {};
    if (FPath.empty() || ::stat(FPath.c_str(), &info) != 0)
        return {};
    return {true,
            static_cast<uint64_t>(info.st_dev),
            static_cast<uint64_t>(info.st_ino),
            static_cast<uint64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

// The reference stays the same, but what it refers to is replaced when the file has changed, so
// pointers into it do not outlast the next Read or Update. File errors do not raise here; they are
// reported and the content is empty.
const SettingsContent& SettingsFile::Read() {
    if (FLoaded && CurrentStamp() == FStamp)
        return FContent;
    std::string problem = Load();
    if (!problem.empty())
        Report(problem);
    return FContent;
}

namespace {

std::string DescribeSkipped(const std::vector<SettingsLineProblem>& skipped) {
    constexpr size_t kListed = 10;
    std::string text = skipped.size() == 1
                           ? "1 line cannot be read and is skipped: "
                           : std::to_string(skipped.size()) + " lines cannot be read and are skipped: ";
    for (size_t i = 0; i < skipped.size() && i < kListed; ++i)
        text +=
            (i > 0 ? "; line " : "line ") + std::to_string(skipped[i].Line) + " (" + skipped[i].Reason + ")";
    // With 12 skipped lines, ten are listed and the text ends with "and 2 more".
    if (skipped.size() > kListed)
        text += "; and " + std::to_string(skipped.size() - kListed) + " more";
    return text;
}

} // namespace

// Refills the cache from the file and returns the message to report, empty when there is none or
// it was already told. It leaves the reporting to the caller, because Update calls it while
// holding the lock.
std::string SettingsFile::Load() {
    // Taken before the file is read: if the file changes in between, the older stamp no longer
    // matches and the next Read loads again.
    Stamp stamp = CurrentStamp();
    FContent = {};
    FSkipped.clear();
    FTooLarge = false;
    FStamp = stamp;
    // Set even when reading fails below, so a bad file is not tried again until its stamp changes.
    FLoaded = true;
    FKeepFile.clear();
    std::string text;
    bool tooLarge = false;
    try {
        if (FPath.empty() || !ReadWholeFile(FPath, text, tooLarge))
            return {};
    } catch (const ESettingsError& error) {
        // An unreadable file (no permission, say) is not damaged: leave it alone and read it as empty.
        FKeepFile = error.what();
        return FirstReport(FPath.string() + "\n" + error.what())
                   ? std::string(error.what()) + "; the settings are read as empty."
                   : std::string();
    }
    // Told once for each version of the file, however often it is read again.
    std::string identity = FPath.string() + "\n" + std::to_string(stamp.Inode) + "/" +
                           std::to_string(stamp.Size) + "/" + std::to_string(stamp.Seconds) + "." +
                           std::to_string(stamp.Nanoseconds);
    if (tooLarge) {
        FTooLarge = true;
        return FirstReport(identity) ? "The settings file " + FPath.string() +
                                           " is damaged (larger than 16 MiB); the settings are read as empty."
                                     : std::string();
    }
    SettingsText read = ReadSettingsText(text);
    FContent = std::move(read.Content);
    FSkipped = std::move(read.Skipped);
    // FSkipped is filled even when the damage was told before: Update needs it to decide on a
    // backup.
    if (FSkipped.empty() || !FirstReport(identity))
        return {};
    return "The settings file " + FPath.string() + " is damaged: " + DescribeSkipped(FSkipped) + ".";
}

// Runs under the lock of Update, before the file is replaced. If it raises, the settings file has
// not been touched.
std::string SettingsFile::KeepBackup() const {
    std::string backup = BackupName(FPath);
    // A second name for the same bytes costs nothing and cannot be cut short; copy where links are refused.
    if (::link(FPath.c_str(), backup.c_str()) == 0)
        return backup;
    std::error_code error;
    if (!std::filesystem::copy_file(FPath, backup, std::filesystem::copy_options::none, error)) {
        // A separate code, so that removing a partial copy does not overwrite the error reported
        // below.
        std::error_code ignored;
        std::filesystem::remove(backup, ignored);
        throw ESettingsError("Cannot write the settings: the file " + FPath.string() +
                             " holds lines that cannot be read, and it could not be kept as a backup (" +
                             error.message() + ")");
    }
    return backup;
}

// Change must not call Update for the same path: the inner call opens the lock file anew and would
// wait forever for the lock this one holds. It may run without any write following, so it should
// do no more than edit the content.
void SettingsFile::Update(const std::function<void(SettingsContent&)>& Change) {
    if (FPath.empty())
        throw ESettingsError("Cannot write the settings: neither XDG_CONFIG_HOME nor HOME names a folder");
    std::error_code error;
    // Comes before the lock, because the lock file lies in the same folder.
    std::filesystem::create_directories(FPath.parent_path(), error);
    if (error)
        throw ESettingsError("Cannot create the settings folder " + FPath.parent_path().string() + ": " +
                             error.message());
    // Declared outside the try block, so that the messages outlive the lock and can be reported
    // after it.
    std::string problem, kept;
    try {
        SettingsLock lock(FPath);
        // Never trust the cache here: another process may have replaced the file a moment ago.
        problem = Load();
        // Replacing a file we could not read would lose what it holds.
        if (!FKeepFile.empty())
            throw ESettingsError("Cannot write the settings: " + FKeepFile);
        // A copy, so that the cache still matches the file when Change or the write raises.
        SettingsContent changed = FContent;
        Change(changed);
        // A change that alters nothing writes nothing, so opening an existing key leaves even a
        // damaged file as it is.
        if (changed != FContent) {
            // The new file holds only what could be read: keep the old one before anything is dropped.
            std::string backup;
            if (FTooLarge || !FSkipped.empty())
                backup = KeepBackup();
            try {
                ReplaceFile(FPath, FormatSettings(changed));
            } catch (...) {
                // The write failed and the old file is still in place, so its backup has no use.
                if (!backup.empty())
                    ::unlink(backup.c_str());
                throw;
            }
            if (!backup.empty())
                kept = "The settings file " + FPath.string() +
                       " was rewritten without the lines it could not read; " + "the old file is kept as " +
                       backup + ".";
            FContent = std::move(changed);
            FSkipped.clear();
            FTooLarge = false;
            // Taken while the lock is held, so that the next Read finds the stamp unchanged and
            // does not load the file just written.
            FStamp = CurrentStamp();
        }
    } catch (...) {
        // Load has already marked this damage as told; without a report here it would be lost with
        // the exception. The lock is released by now, as it belongs to the try block.
        if (!problem.empty())
            Report(problem);
        throw;
    }
    // Reported after the lock is released: a notice may wait for the user. One event, one notice.
    if (!problem.empty() && !kept.empty())
        Report(problem + " " + kept);
    else if (!problem.empty() || !kept.empty())
        Report(problem.empty() ? kept : problem);
}

} // namespace markplate
