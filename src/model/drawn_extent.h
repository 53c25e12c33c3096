// Small rectangle arithmetic for the drawn extents of objects (device pixels, right and bottom exclusive).
#pragma once

#include "model/geometry.h"
#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <span>

namespace markplate {

struct TDrawView;

// The smallest rectangle holding both.
TRect ExtentUnion(const TRect& A, const TRect& B);
// R made Grow pixels larger on every side (normalized first).
TRect ExtentGrown(const TRect& R, int64_t Grow);
// Whether the two rectangles share a pixel.
bool ExtentsMeet(const TRect& A, const TRect& B);
// The box of device points (the pixels they land on included).
TRect DeviceBox(std::span<const TPoint> DevicePoints);
// The device box of unit points (the pixels they land on included).
TRect DevicePointsExtent(const TDrawView& View, std::span<const TPoint> Points);
// The union of two extents that may each be unknown: unknown when either is.
std::optional<TRect> ExtentUnion(const std::optional<TRect>& A, const std::optional<TRect>& B);

} // namespace markplate
