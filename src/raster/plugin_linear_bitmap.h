// The raster image laid over the host's image without copying it: reading and writing its pixels reads
// and writes the host's memory. The host's memory is never freed, moved or reallocated; results reach it
// through Assign of a same-sized image of the same format, which copies the rows into it.
#pragma once

#include "host/host_protocol.h"
#include "raster/linear_bitmap.h"

namespace markplate {

class TPluginLinearBitmap : public TLinearBitmap {
public:
    TPluginLinearBitmap() = default;
    explicit TPluginLinearBitmap(const TPluginImage& Image);
    TPluginLinearBitmap(const TPluginLinearBitmap&) = delete;
    TPluginLinearBitmap& operator=(const TPluginLinearBitmap&) = delete;
    ~TPluginLinearBitmap() override;

    // Lays the image over the host's pixels (and palette). Raises "Invalid bitmap size" or
    // "Unsupported pixel format" and stays empty when the record does not describe a usable image.
    void AttachToHost(const TPluginImage& Image);
    // Copies the pixels into a block of this image's own (the palette stays shared).
    void DetachFromHost();

    void SetPixelFormat(int32_t Format) override;
    void Dispose() override;

    const uint8_t* HostMap() const { return FHostMap; }
    const uint8_t* HostPalette() const { return FHostPalette; }

protected:
    bool OwnsMap() const override { return FMap != FHostMap; }
    bool OwnsPalette() const override { return FPalette != FHostPalette; }
    void PrepareForTakeOver() override;

private:
    uint8_t* FHostMap = nullptr;
    uint8_t* FHostPalette = nullptr;
};

} // namespace markplate
