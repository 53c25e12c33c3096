// The editor's option record, loaded from and saved to the settings store.
#pragma once

#include "settings/program_setup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace markplate {

// A point in relative object coordinates: 0 is the left or top edge, 1 the right or bottom edge.
struct SetupPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const SetupPoint&) const = default;
};
using SetupPointArray = std::vector<SetupPoint>;

// The number of entries of the display-unit table (mm, cm, inch, points, dots at 300 and 600 per inch).
inline constexpr int kDisplayUnitCount = 6;

struct TDesignerSetup {
    uint8_t DisplayUnits = 0;
    int32_t GridX = 2520; // 1 mm
    int32_t GridY = 2520;
    bool ShowGrid = false;
    bool ShowMargins = false;
    bool ReversePrint = false;
    bool PrintAsBitmap = true;
    int32_t UndoHistory = 5;
    int32_t ClipboardScale = 1;
    bool Antialiasing = true;
    bool AutoConnectToLinks = true;
    bool DefaultGroupLinks = true;
    std::string DefaultLinks; // FormatLinkPoints text; empty means the four edge midpoints
    bool DefaultGroupAnchors = true;
    std::string DictionaryPath = DefaultDictionaryPath();
    double PrintScaling = 1.0;

    // The folder of the running program, ending with a path separator.
    static std::string DefaultDictionaryPath();
    bool operator==(const TDesignerSetup&) const = default;
};

inline constexpr double kMinPrintScaling = 0.000001;

// Reads every field with its default; values of another type count as missing; limits are applied.
void LoadDesignerSetup(TDesignerSetup& Setup, TProgramSetup& Store);
void SaveDesignerSetup(const TDesignerSetup& Setup, TProgramSetup& Store);

// Each point as x and y in "0.0000" form separated by two spaces, followed by a carriage return. The
// decimal separator is always ".", whatever the locale.
std::string FormatLinkPoints(const SetupPointArray& Points);
// Reads that form back, skipping repeated points; raises ELinkPointsFormat for a number it cannot read.
void ParseLinkPoints(const std::string& Text, SetupPointArray& Points);
// The DefaultLinks points, or the four edge midpoints (0.5, 0), (0.5, 1), (0, 0.5), (1, 0.5) when there are
// none or they cannot be read.
void GetDefaultLinkPoints(const TDesignerSetup& Setup, SetupPointArray& Points);

// The same for any point type with double members X and Y (the model's TFloatPoint).
template <typename Point>
concept SetupPointLike = requires(Point p) {
    p.X = 0.0;
    p.Y = 0.0;
};

namespace detail {
template <SetupPointLike Point> void AssignPoints(const SetupPointArray& From, std::vector<Point>& To) {
    To.clear();
    for (const SetupPoint& point : From) {
        Point converted{};
        converted.X = point.X;
        converted.Y = point.Y;
        To.push_back(converted);
    }
}
} // namespace detail

template <SetupPointLike Point> std::string FormatLinkPoints(const std::vector<Point>& Points) {
    SetupPointArray points;
    for (const Point& point : Points)
        points.push_back({static_cast<double>(point.X), static_cast<double>(point.Y)});
    return FormatLinkPoints(points);
}

template <SetupPointLike Point> void ParseLinkPoints(const std::string& Text, std::vector<Point>& Points) {
    SetupPointArray points;
    ParseLinkPoints(Text, points);
    detail::AssignPoints(points, Points);
}

template <SetupPointLike Point>
void GetDefaultLinkPoints(const TDesignerSetup& Setup, std::vector<Point>& Points) {
    SetupPointArray points;
    GetDefaultLinkPoints(Setup, points);
    detail::AssignPoints(points, Points);
}

class ELinkPointsFormat : public Exception {
public:
    using Exception::Exception;
};

} // namespace markplate
