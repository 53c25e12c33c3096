/*
 * Allocates a mask with its bytes at zero and counts the nonzero ones, so values other than 1
 * written through Row count too.
 */
#include "raster/change_mask.h"

#include <algorithm>

namespace markplate {

TChangeMask::TChangeMask(int32_t Width, int32_t Height)
    : FWidth(Width), FHeight(Height), FBytes(static_cast<size_t>(Width) * static_cast<size_t>(Height), 0) {}

int64_t TChangeMask::Count() const {
    return std::count_if(FBytes.begin(), FBytes.end(), [](uint8_t mark) { return mark != 0; });
}

} // namespace markplate
