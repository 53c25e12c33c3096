/*
 * Moves the editor's options between the settings store and a TDesignerSetup, and converts link
 * points to and from text. Loading falls back to a default-constructed record and forces several
 * values into range, while saving writes the fields as they are. Link points are held in memory as
 * text with a carriage return after each point, and in the store with semicolons instead.
 * GetDefaultLinkPoints turns that text into points and replaces unusable text with a fixed set.
 */
#include "settings/designer_setup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace markplate {

// Resolves the link /proc/self/exe to the program's own path and keeps its folder, so /usr/bin/app
// gives "/usr/bin/". The result is empty when the link cannot be read.
std::string TDesignerSetup::DefaultDictionaryPath() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return {};
    std::string folder = program.parent_path().string();
    // A program in the root folder already yields "/", which must not get a second separator.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

void LoadDesignerSetup(TDesignerSetup& Setup, TProgramSetup& Store) {
    const TDesignerSetup defaults;
    // A stored zero or negative grid step becomes 1.
    Setup.GridY = std::max(1, Store.ReadIntegerDef("GridY", defaults.GridY));
    Setup.GridX = std::max(1, Store.ReadIntegerDef("GridX", defaults.GridX));
    Setup.ShowGrid = Store.ReadBoolDef("ShowGrid", defaults.ShowGrid);
    Setup.ShowMargins = Store.ReadBoolDef("ShowMargins", defaults.ShowMargins);
    Setup.ReversePrint = Store.ReadBoolDef("ReversePrint", defaults.ReversePrint);
    Setup.PrintAsBitmap = Store.ReadBoolDef("PrintAsBitmap", defaults.PrintAsBitmap);
    Setup.DefaultGroupLinks = Store.ReadBoolDef("DefaultGroupLinks", defaults.DefaultGroupLinks);
    Setup.DefaultGroupAnchors = Store.ReadBoolDef("DefaultGroupAnchors", defaults.DefaultGroupAnchors);
    Setup.AutoConnectToLinks = Store.ReadBoolDef("AutoConnectToLinks", defaults.AutoConnectToLinks);
    Setup.UndoHistory = Store.ReadIntegerDef("UndoHistory", defaults.UndoHistory);
    Setup.ClipboardScale = std::max(1, Store.ReadIntegerDef("ClipboardScale", defaults.ClipboardScale));
    Setup.Antialiasing = Store.ReadBoolDef("Antialiasing", defaults.Antialiasing);
    // An index past the unit table would be read out of bounds by every unit conversion.
    int32_t units = Store.ReadIntegerDef("DisplayUnits", defaults.DisplayUnits);
    // The range is checked on the full integer, before the cast: 256 cut down to uint8_t would
    // pass as unit 0.
    Setup.DisplayUnits =
        static_cast<uint8_t>(units >= 0 && units < kDisplayUnitCount ? units : defaults.DisplayUnits);
    Setup.DictionaryPath = Store.ReadStringDef("DictionaryPath", defaults.DictionaryPath);
    std::string links = Store.ReadStringDef("DefaultLinks", defaults.DefaultLinks);
    // ParseLinkPoints ends a point only at a carriage return, so the stored semicolons have to be
    // turned back first.
    std::replace(links.begin(), links.end(), ';', '\r');
    Setup.DefaultLinks = links;
    double scaling = Store.ReadFloatDef("PrintScaling", defaults.PrintScaling);
    // Eight arbitrary bytes may hold an infinity or a NaN, which no limit below would catch.
    if (!std::isfinite(scaling))
        scaling = defaults.PrintScaling;
    // Zero and negative factors are raised to the minimum, so the scaling is always positive after
    // loading.
    Setup.PrintScaling = std::max(kMinPrintScaling, scaling);
}

void SaveDesignerSetup(const TDesignerSetup& Setup, TProgramSetup& Store) {
    Store.WriteInteger("DisplayUnits", Setup.DisplayUnits);
    Store.WriteInteger("GridX", Setup.GridX);
    Store.WriteInteger("GridY", Setup.GridY);
    Store.WriteBool("ShowGrid", Setup.ShowGrid);
    Store.WriteBool("ShowMargins", Setup.ShowMargins);
    Store.WriteBool("ReversePrint", Setup.ReversePrint);
    Store.WriteBool("PrintAsBitmap", Setup.PrintAsBitmap);
    Store.WriteInteger("UndoHistory", Setup.UndoHistory);
    Store.WriteInteger("ClipboardScale", Setup.ClipboardScale);
    Store.WriteBool("Antialiasing", Setup.Antialiasing);
    Store.WriteBool("AutoConnectToLinks", Setup.AutoConnectToLinks);
    Store.WriteBool("DefaultGroupLinks", Setup.DefaultGroupLinks);
    // The exchange works on a copy, because Setup must keep its carriage returns for
    // ParseLinkPoints.
    std::string links = Setup.DefaultLinks;
    std::replace(links.begin(), links.end(), '\r', ';');
    Store.WriteString("DefaultLinks", links);
    Store.WriteBool("DefaultGroupAnchors", Setup.DefaultGroupAnchors);
    Store.WriteString("DictionaryPath", Setup.DictionaryPath);
    Store.WriteFloat("PrintScaling", Setup.PrintScaling);
}

namespace {

std::string FormatCoordinate(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    // Fixed notation of a huge value such as 1e100 needs more than the 64 characters of the
    // buffer; to_chars then reports an error and the coordinate is written as zero.
    if (error != std::errc())
        return "0.0000";
    std::string text(buffer, end);
    // A tiny negative value such as -0.00001 rounds to "-0.0000"; dropping the sign gives zero a
    // single spelling.
    return text == "-0.0000" ? "0.0000" : text;
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

double ParseCoordinate(const std::string& raw) {
    std::string text = Trim(raw);
    // Texts written where the decimal separator was a comma still read.
    if (std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string::npos)
        std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but no plus, so the plus is skipped here.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    auto [stop, error] = std::from_chars(begin, end, value);
    // The whole text must be one finite number: empty text, trailing characters as in "0.5x",
    // values out of range and the "inf" or "nan" that from_chars accepts all raise the exception.
    if (begin == end || error != std::errc() || stop != end || !std::isfinite(value))
        throw ELinkPointsFormat("'" + Trim(raw) + "' is not a valid floating point value");
    return value;
}

} // namespace

std::string FormatLinkPoints(const SetupPointArray& Points) {
    std::string text;
    for (const SetupPoint& point : Points)
        text += FormatCoordinate(point.X) + "  " + FormatCoordinate(point.Y) + "\r";
    return text;
}

// Cuts one point per round from the front of the text. For "0.5000  1.0000\r" the first space ends
// x, and y is " 1.0000", whose remaining blank ParseCoordinate trims. Reading stops quietly when a
// space or carriage return is lacking, so a last point without its carriage return is left out.
// When a number raises an exception, Points holds the points read before it.
void ParseLinkPoints(const std::string& Text, SetupPointArray& Points) {
    Points.clear();
    std::string rest = Text;
    while (!rest.empty()) {
        size_t space = rest.find(' ');
        if (space == std::string::npos)
            break;
        std::string x = rest.substr(0, space);
        rest.erase(0, space + 1);
        size_t lineEnd = rest.find('\r');
        if (lineEnd == std::string::npos)
            break;
        std::string y = rest.substr(0, lineEnd);
        rest.erase(0, lineEnd + 1);
        SetupPoint point{ParseCoordinate(x), ParseCoordinate(y)};
        // Points are compared exactly after parsing, so "0.5" and "0.5000" count as the same
        // point, and the first occurrence keeps its place.
        if (std::find(Points.begin(), Points.end(), point) == Points.end())
            Points.push_back(point);
    }
}

void GetDefaultLinkPoints(const TDesignerSetup& Setup, SetupPointArray& Points) {
    try {
        ParseLinkPoints(Setup.DefaultLinks, Points);
    } catch (const ELinkPointsFormat&) {
        // Drops the points read before the bad number, so that the fixed set below replaces the
        // whole list rather than part of it.
        Points.clear();
    }
    if (Points.empty())
        Points = {{0.5, 0}, {0.5, 1}, {0, 0.5}, {1, 0.5}};
}

} // namespace markplate
