// markplate config: reads and changes the plug-in's settings, since the editor offers no options dialog.
#include "cli/command.h"
#include "cli/options.h"

#include "platform/codepage.h"
#include "settings/designer_setup.h"
#include "settings/program_setup.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace markplate::cli {
namespace {

// Dispatches the config actions, which work on one settings key through a registry store. The
// actions list, get and effective only read; set and unset obtain a writable store from
// OpenForWriting, which makes sure the key exists. Names and strings are kept in code page 1252,
// so they are converted from UTF-8 on the way in and back on the way out. Errors in the arguments
// return a failure status through Fail, while errors of the settings file travel on as exceptions.
enum class ValueType { String, Integer, Binary, Float };

// These settings are stored as integers. The list serves twice: KnownType uses it to pick the
// type, and Set uses it to decide whether the words true and false are accepted.
bool IsBooleanSetting(const std::string& name) {
    for (const char* known : {"ShowGrid", "ShowMargins", "ReversePrint", "PrintAsBitmap", "Antialiasing",
                              "AutoConnectToLinks", "DefaultGroupLinks", "DefaultGroupAnchors"})
        if (SameName(name, known))
            return true;
    return false;
}

// The types the editor reads its own settings with; other names are strings unless --type says otherwise.
std::optional<ValueType> KnownType(const std::string& name) {
    static const char* const integers[] = {"DisplayUnits", "GridX", "GridY", "UndoHistory", "ClipboardScale"};
    for (const char* known : integers)
        if (SameName(name, known))
            return ValueType::Integer;
    if (IsBooleanSetting(name))
        return ValueType::Integer;
    if (SameName(name, "PrintScaling"))
        return ValueType::Float;
    if (SameName(name, "DefaultLinks") || SameName(name, "DictionaryPath"))
        return ValueType::String;
    return std::nullopt;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 prints as 0.1. The buffer is ample for that form.
std::string FormatDouble(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// Needs at least eight bytes, which the caller must check. The lowest byte comes first whatever
// the machine's byte order: 00 00 00 00 00 00 F0 3F gives 1.0.
double BinaryAsDouble(const std::vector<uint8_t>& bytes) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(bytes[static_cast<size_t>(i)]) << (8 * i);
    return std::bit_cast<double>(bits);
}

// A number as typed for a setting: a leading '+' is allowed.
template <class T> std::optional<T> ParseSettingNumber(const std::string& text) {
    return ParseNumber<T>(text.starts_with('+') ? std::string_view(text).substr(1) : std::string_view(text));
}

// Separators are dropped before pairing, so they may stand anywhere: "0A:ff" and "0 Aff" both give
// the bytes 0A FF. An odd number of digits is refused, and empty text gives an empty list rather
// than a failure.
std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == ':')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    // Every character was checked as a hexadecimal digit above, so stoi cannot throw here.
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Gives null when the key does not exist. Both callers rely on that: list then prints nothing and
// succeeds, and get reports an unknown name.
const SettingsKey* PluginKey(TProgramSetupRegistry& store) {
    return store.HasKey() ? store.File().Read().FindKey(store.KeyPath()) : nullptr;
}

// The plug-in's key opened for writing. The store creates a missing key quietly and later reports only
// that a write failed; creating the key here first raises the settings file's own error instead, with
// the system's reason (a full disk, a file size limit).
std::unique_ptr<TProgramSetupRegistry> OpenForWriting() {
    auto store = std::make_unique<TProgramSetupRegistry>(kMarkplateSettingsKey, false);
    if (store->HasKey())
        return store;
    // If this throws, no store is returned and the caller writes nothing. On success a fresh store
    // is opened, because the first one was opened while the key was absent.
    store->File().Update([&](SettingsContent& content) { content.AddKey(store->KeyPath()); });
    return std::make_unique<TProgramSetupRegistry>(kMarkplateSettingsKey, false);
}

int List(const std::vector<std::string>& arguments) {
    if (!arguments.empty())
        return Fail("config list takes no arguments");
    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    if (const SettingsKey* key = PluginKey(store)) {
        for (const SettingsValue& value : key->Values) {
            std::cout << Cp1252ToUtf8(value.Name) << "\t" << TypeName(TypeOf(value.Data)) << "\t";
            if (const auto* text = std::get_if<std::string>(&value.Data))
                std::cout << Cp1252ToUtf8(QuoteSettingsString(*text));
            else if (const auto* number = std::get_if<int32_t>(&value.Data))
                std::cout << *number;
            else {
                // Text and integers are handled above, so std::get relies on binary being the only
                // alternative left. Another type added to the variant would make it throw here.
                const auto& bytes = std::get<SettingsBinary>(value.Data).Bytes;
                std::cout << FormatSettingsBytes(bytes);
                // A stored float is just eight bytes with nothing to mark it as a number, so any
                // eight-byte value gets this extra column as a hint.
                if (bytes.size() == 8)
                    std::cout << "\t(float " << FormatDouble(BinaryAsDouble(bytes)) << ")";
            }
            std::cout << "\n";
        }
    }
    return 0;
}

// Prints a string raw, without the quoting that list applies, so that scripts can use the value
// directly.
int Get(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1)
        return Fail("usage: markplate config get NAME");
    std::string name = Utf8ToCp1252(arguments[0]);
    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    const SettingsKey* key = PluginKey(store);
    const SettingsValue* value = key ? key->Find(name) : nullptr;
    if (!value)
        return Fail("no setting named '" + arguments[0] + "'");
    if (const auto* text = std::get_if<std::string>(&value->Data))
        std::cout << Cp1252ToUtf8(*text) << "\n";
    else if (const auto* number = std::get_if<int32_t>(&value->Data))
        std::cout << *number << "\n";
    else
        std::cout << FormatSettingsBytes(std::get<SettingsBinary>(value->Data).Bytes) << "\n";
    return 0;
}

// The type is settled first and the text is then parsed for that type; text that does not parse is
// refused before any value is written.
int Set(const std::vector<std::string>& arguments) {
    const CommandLine line("config set", arguments, {{"--type", "", true}});
    const std::vector<std::string>& positional = line.Positional();
    std::optional<ValueType> type;
    if (auto name = line.Value("--type")) {
        if (*name == "string")
            type = ValueType::String;
        else if (*name == "integer")
            type = ValueType::Integer;
        else if (*name == "binary")
            type = ValueType::Binary;
        else if (*name == "float")
            type = ValueType::Float;
        else
            return Fail("unknown type '" + *name + "'; use string, integer, binary or float");
    }
    if (positional.size() != 2)
        return Fail("usage: markplate config set NAME VALUE [--type string|integer|binary|float]");
    const std::string name = Utf8ToCp1252(positional[0]);
    const std::string& text = positional[1];
    // An explicit --type wins, then the known type, then string: GridX with 5 is stored as an
    // integer, while an unknown name with 5 stores the text "5".
    if (!type)
        type = KnownType(name).value_or(ValueType::String);

    std::unique_ptr<TProgramSetupRegistry> writer = OpenForWriting();
    TProgramSetupRegistry& store = *writer;
    switch (*type) {
    case ValueType::String:
        store.WriteString(name, Utf8ToCp1252(text));
        break;
    case ValueType::Integer: {
        std::optional<int32_t> number = ParseSettingNumber<int32_t>(text);
        // Numbers are tried first, so a boolean setting still takes 1 or 0. The words must be
        // lower case and are refused for other integers such as GridX.
        if (!number && IsBooleanSetting(name) && (text == "true" || text == "false"))
            number = text == "true" ? 1 : 0;
        // Numbers outside the 32-bit range end here too: 2147483648 is refused, not wrapped.
        if (!number)
            return Fail("'" + text + "' is not a 32-bit integer");
        store.WriteInteger(name, *number);
        break;
    }
    case ValueType::Float: {
        // The whole text must be a finite number, so "1,5", "inf" and "nan" are refused.
        std::optional<double> number = ParseSettingNumber<double>(text);
        if (!number)
            return Fail("'" + text + "' is not a number");
        store.WriteFloat(name, *number);
        break;
    }
    case ValueType::Binary: {
        std::optional<std::vector<uint8_t>> bytes = ParseHex(text);
        if (!bytes)
            return Fail("'" + text + "' is not hexadecimal bytes");
        store.WriteBinary(name, bytes->data(), static_cast<int32_t>(bytes->size()));
        break;
    }
    }
    return 0;
}

int Unset(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1)
        return Fail("usage: markplate config unset NAME");
    // Looks the name up in a read-only store first, so that unsetting an unknown name does not
    // create the key through OpenForWriting.
    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    if (!store.ValueExists(Utf8ToCp1252(arguments[0])))
        return Fail("no setting named '" + arguments[0] + "'");
    // Removed through the file itself: the store's DeleteValue tells only whether it worked, not why not.
    std::unique_ptr<TProgramSetupRegistry> writer = OpenForWriting();
    const std::string name = Utf8ToCp1252(arguments[0]);
    writer->File().Update([&](SettingsContent& content) {
        // The key is looked up again in the content being updated, not taken from the earlier
        // check; if it has gone by then, nothing is removed.
        if (SettingsKey* key = content.FindKey(writer->KeyPath()))
            key->Remove(name);
    });
    return 0;
}

// Prints the loaded setup rather than the stored values, so each setting listed here gets a line
// even when the file has no entry for it.
int Effective(const std::vector<std::string>& arguments) {
    if (!arguments.empty())
        return Fail("config effective takes no arguments");
    TProgramSetupRegistry store(kMarkplateSettingsKey, true);
    TDesignerSetup setup;
    LoadDesignerSetup(setup, store);
    auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string links = setup.DefaultLinks;
    // The links are separated by carriage returns, which would spoil the one-line output. Only
    // this copy is changed; the points below are still computed from the untouched setup.
    std::replace(links.begin(), links.end(), '\r', ';');
    SetupPointArray points;
    GetDefaultLinkPoints(setup, points);
    std::string pointText;
    // Gives text such as "(0, 0.5) (1, 0.5)". The explicit std::string is needed because two
    // character pointers cannot be added.
    for (const SetupPoint& point : points)
        pointText += (pointText.empty() ? "" : " ") + std::string("(") + FormatDouble(point.X) + ", " +
                     FormatDouble(point.Y) + ")";
    std::cout << "DisplayUnits\t" << int(setup.DisplayUnits) << "\n"
              << "GridX\t" << setup.GridX << "\n"
              << "GridY\t" << setup.GridY << "\n"
              << "ShowGrid\t" << flag(setup.ShowGrid) << "\n"
              << "ShowMargins\t" << flag(setup.ShowMargins) << "\n"
              << "ReversePrint\t" << flag(setup.ReversePrint) << "\n"
              << "PrintAsBitmap\t" << flag(setup.PrintAsBitmap) << "\n"
              << "UndoHistory\t" << setup.UndoHistory << "\n"
              << "ClipboardScale\t" << setup.ClipboardScale << "\n"
              << "Antialiasing\t" << flag(setup.Antialiasing) << "\n"
              << "AutoConnectToLinks\t" << flag(setup.AutoConnectToLinks) << "\n"
              << "DefaultGroupLinks\t" << flag(setup.DefaultGroupLinks) << "\n"
              << "DefaultLinks\t" << Cp1252ToUtf8(links) << "\n"
              << "DefaultLinkPoints\t" << pointText << "\n"
              << "DefaultGroupAnchors\t" << flag(setup.DefaultGroupAnchors) << "\n"
              << "DictionaryPath\t" << Cp1252ToUtf8(setup.DictionaryPath) << "\n"
              << "PrintScaling\t" << FormatDouble(setup.PrintScaling) << "\n";
    return 0;
}

int RunConfig(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return Fail("config needs one of list, get, set, unset or effective; see 'markplate --help'");
    const std::string& action = arguments[0];
    // The check for empty arguments above makes begin() + 1 valid; an action given alone passes on
    // an empty list.
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (action == "list")
        return List(rest);
    if (action == "get")
        return Get(rest);
    if (action == "set")
        return Set(rest);
    if (action == "unset")
        return Unset(rest);
    if (action == "effective")
        return Effective(rest);
    return Fail("unknown config action '" + action + "'; use list, get, set, unset or effective");
}

// Built during static initialisation, so the settings path in the help text is worked out at
// program start, whichever command runs.
const CommandRegistration registration(
    {"config",
     "config list | get NAME | set NAME VALUE [--type string|integer|binary|float] | unset NAME | effective",
     "read and change the plug-in's settings (" + DefaultSettingsPath().string() +
         "); 'effective' shows the editor settings as the editor loads them",
     RunConfig});

} // namespace
} // namespace markplate::cli
