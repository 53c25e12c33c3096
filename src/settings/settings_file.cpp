#include "settings/settings_file.h"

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

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return LowerAscii(c) - 'a' + 10;
}

const char kHexDigits[] = "0123456789abcdef";

// Parses one line of the file; Position walks along it.
class LineReader {
public:
    LineReader(std::string_view Line, size_t Number) : FLine(Line), FNumber(Number) {}

    [[noreturn]] void Fail(const std::string& What) const {
        throw ESettingsFormat("line " + std::to_string(FNumber) + ": " + What);
    }
    void SkipSpaces() {
        while (FPos < FLine.size() && (FLine[FPos] == ' ' || FLine[FPos] == '\t'))
            ++FPos;
    }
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
    std::string Word() {
        SkipSpaces();
        size_t start = FPos;
        while (FPos < FLine.size() && FLine[FPos] != ' ' && FLine[FPos] != '\t')
            ++FPos;
        return std::string(FLine.substr(start, FPos - start));
    }
    std::string Quoted() {
        Expect('"', "a quoted text");
        std::string text;
        for (;;) {
            if (FPos >= FLine.size())
                Fail("unterminated text");
            char c = FLine[FPos++];
            if (c == '"')
                return text;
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
                if (FPos + 2 > FLine.size() || !IsHexDigit(FLine[FPos]) || !IsHexDigit(FLine[FPos + 1]))
                    Fail("\\x needs two hexadecimal digits");
                text += static_cast<char>(HexValue(FLine[FPos]) * 16 + HexValue(FLine[FPos + 1]));
                FPos += 2;
                break;
            default:
                Fail(std::string("unknown escape \\") + e);
            }
        }
    }
    int32_t Integer() {
        std::string word = Word();
        int64_t value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (word.empty() || error != std::errc() || end != word.data() + word.size())
            Fail("not an integer: " + word);
        if (value < INT32_MIN || value > INT32_MAX)
            Fail("integer out of the 32-bit range: " + word);
        return static_cast<int32_t>(value);
    }
    SettingsBinary Binary() {
        SettingsBinary binary;
        while (!AtEnd()) {
            std::string word = Word();
            if (word.size() != 2 || !IsHexDigit(word[0]) || !IsHexDigit(word[1]))
                Fail("binary data must be hexadecimal byte pairs: " + word);
            binary.Bytes.push_back(static_cast<uint8_t>(HexValue(word[0]) * 16 + HexValue(word[1])));
        }
        return binary;
    }
    std::string_view Rest() const { return FLine.substr(FPos); }

private:
    std::string_view FLine;
    size_t FNumber;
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
        handler = Handler();
    }
    if (handler)
        handler(message);
}

// Damage is reported once per file version and process, even when the file cannot be moved aside.
bool FirstReport(const std::string& identity) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    return reported.insert(identity).second;
}

// An exclusive lock on the lock file beside the settings file, held for the object's lifetime.
class SettingsLock {
public:
    explicit SettingsLock(const std::filesystem::path& settingsPath) {
        auto lockPath = settingsPath;
        lockPath += ".lock";
        FHandle = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FHandle < 0)
            throw ESettingsError("Cannot lock the settings file " + settingsPath.string() + ": " +
                                 ErrnoText(errno));
        while (::flock(FHandle, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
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
        if (text.size() + static_cast<size_t>(count) > kMaxSettingsFileSize) {
            tooLarge = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(handle);
    return true;
}

void WriteAll(int handle, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = ::write(handle, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw errno;
        done += static_cast<size_t>(count);
    }
}

// Writes a temporary file beside the target and renames it over the target, so that readers see the old
// or the new file and never a part of one.
void ReplaceFile(const std::filesystem::path& path, const std::string& text) {
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int handle = ::mkstemp(pattern.data());
    if (handle < 0)
        throw ESettingsError("Cannot write the settings file " + path.string() + ": " + ErrnoText(errno));
    try {
        WriteAll(handle, text);
        if (::fsync(handle) != 0)
            throw errno;
        if (::close(handle) != 0) {
            handle = -1;
            throw errno;
        }
        handle = -1;
        if (::rename(pattern.c_str(), path.c_str()) != 0)
            throw errno;
    } catch (int error) {
        if (handle >= 0)
            ::close(handle);
        ::unlink(pattern.c_str());
        throw ESettingsError("Cannot write the settings file " + path.string() + ": " + ErrnoText(error));
    }
    // Make the rename itself durable; a failure here does not undo a completed replacement.
    int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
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
    for (int n = 2; std::filesystem::exists(name); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

} // namespace

SettingsType TypeOf(const SettingsData& Data) {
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
    return const_cast<SettingsValue*>(std::as_const(*this).Find(Name));
}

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
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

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
                out += bytes.empty() ? "binary" : "binary " + FormatSettingsBytes(bytes);
            }
            out += '\n';
        }
    }
    return out;
}

SettingsContent ParseSettings(std::string_view Text) {
    SettingsContent content;
    SettingsKey* current = nullptr;
    size_t number = 0;
    while (!Text.empty() || number == 0) {
        ++number;
        size_t end = Text.find('\n');
        std::string_view line = Text.substr(0, end);
        Text = end == std::string_view::npos ? std::string_view() : Text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view trimmed = Trim(line);
        LineReader reader(trimmed, number);
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';')
            continue;
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']')
                reader.Fail("a key line must end with ]");
            std::string path;
            if (!NormalizeKeyPath(Trim(trimmed.substr(1, trimmed.size() - 2)), path))
                reader.Fail("not a key path: " + std::string(trimmed));
            if (content.FindKey(path))
                reader.Fail("key listed twice: " + path);
            current = &content.AddKey(path);
            continue;
        }
        if (trimmed.front() != '"')
            reader.Fail("expected a [key] or a \"name\" = type value line");
        if (!current)
            reader.Fail("a value before the first [key]");
        std::string name = reader.Quoted();
        reader.Expect('=', "=");
        std::string type = reader.Word();
        SettingsData data;
        if (type == "string")
            data = reader.Quoted();
        else if (type == "integer")
            data = reader.Integer();
        else if (type == "binary")
            data = reader.Binary();
        else
            reader.Fail("unknown type '" + type + "' (string, integer or binary)");
        if (!reader.AtEnd())
            reader.Fail("unexpected text after the value: " + std::string(reader.Rest()));
        if (current->Find(name))
            reader.Fail("value listed twice: " + name);
        current->Values.push_back({std::move(name), std::move(data)});
    }
    return content;
}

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

SettingsProblemHandler SetSettingsProblemHandler(SettingsProblemHandler NewHandler) {
    std::lock_guard lock(HandlerMutex());
    return std::exchange(Handler(), std::move(NewHandler));
}

SettingsFile::SettingsFile(std::filesystem::path Path) : FPath(std::move(Path)) {}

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

const SettingsContent& SettingsFile::Read() {
    if (FLoaded && CurrentStamp() == FStamp)
        return FContent;
    std::string problem = Load(false);
    if (!problem.empty())
        Report(problem);
    return FContent;
}

std::string SettingsFile::Load(bool Locked) {
    Stamp stamp = CurrentStamp();
    FContent = {};
    FStamp = stamp;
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
    std::string reason;
    try {
        if (tooLarge)
            throw ESettingsFormat("larger than 16 MiB");
        FContent = ParseSettings(text);
        return {};
    } catch (const ESettingsFormat& error) {
        reason = error.what();
    }
    FContent = {};
    if (!Locked) {
        // Set the file aside only while holding the lock, after reading it again under the lock.
        try {
            SettingsLock lock(FPath);
            return Load(true);
        } catch (const ESettingsError& error) {
            reason += std::string("; ") + error.what();
        }
    }
    std::string identity = FPath.string() + "\n" + std::to_string(stamp.Inode) + "/" +
                           std::to_string(stamp.Size) + "/" + std::to_string(stamp.Seconds) + "." +
                           std::to_string(stamp.Nanoseconds);
    std::string backup = BackupName(FPath);
    bool movedAside = Locked && ::rename(FPath.c_str(), backup.c_str()) == 0;
    int error = errno;
    if (movedAside) {
        FStamp = CurrentStamp();
    } else {
        FKeepFile = "the damaged settings file " + FPath.string() + " could not be kept as a backup";
    }
    if (!FirstReport(identity))
        return {};
    std::string problem = "The settings file " + FPath.string() + " is damaged (" + reason + ")";
    problem += movedAside ? "; it was kept as " + backup + " and the settings start empty."
                          : "; it could not be set aside (" + ErrnoText(error) +
                                ") and the settings are read as empty.";
    return problem;
}

void SettingsFile::Update(const std::function<void(SettingsContent&)>& Change) {
    if (FPath.empty())
        throw ESettingsError("Cannot write the settings: neither XDG_CONFIG_HOME nor HOME names a folder");
    std::error_code error;
    std::filesystem::create_directories(FPath.parent_path(), error);
    if (error)
        throw ESettingsError("Cannot create the settings folder " + FPath.parent_path().string() + ": " +
                             error.message());
    std::string problem;
    try {
        SettingsLock lock(FPath);
        // Never trust the cache here: another process may have replaced the file a moment ago.
        problem = Load(true);
        // Replacing a file we could not read (or could not keep) would lose what it holds.
        if (!FKeepFile.empty())
            throw ESettingsError("Cannot write the settings: " + FKeepFile);
        SettingsContent changed = FContent;
        Change(changed);
        ReplaceFile(FPath, FormatSettings(changed));
        FContent = std::move(changed);
        FStamp = CurrentStamp();
    } catch (...) {
        if (!problem.empty())
            Report(problem);
        throw;
    }
    // Reported after the lock is released: a notice may wait for the user.
    if (!problem.empty())
        Report(problem);
}

} // namespace markplate
