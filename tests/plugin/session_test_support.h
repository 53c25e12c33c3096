// A host image in memory for the session tests: rows with padding, guard bytes around the block and the
// palette, and a C++ stand-in for the host's callback.
#pragma once

#include "host/host_protocol.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace markplate::testing {

class HostImage {
public:
    static constexpr size_t Guard = 32;
    static constexpr int32_t Padding = 3;

    HostImage(int32_t Width, int32_t Height, int32_t Format, uint8_t Fill) {
        const int32_t bytesPerLine = Width * Format + Padding;
        FBlock.assign(Guard + size_t(bytesPerLine) * Height + Guard, 0xA5);
        for (int32_t y = 0; y < Height; ++y)
            std::fill_n(FBlock.begin() + Guard + size_t(y) * bytesPerLine, Width * Format, Fill);
        FPalette.assign(Guard + 768 + Guard, 0x5A);
        for (int i = 0; i < 768; ++i)
            FPalette[Guard + i] = uint8_t(i / 3);
        Record.Width = Width;
        Record.Height = Height;
        Record.BytesPerLine = bytesPerLine;
        Record.PixelFormat = Format;
        Record.Pixels = FBlock.data() + Guard;
        Record.Palette = Format == HostFormatIndexed8 ? FPalette.data() + Guard : nullptr;
        Keep();
    }

    // Palette entry Index as blue, green, red (format 1 only).
    void SetPaletteEntry(int Index, uint8_t Blue, uint8_t Green, uint8_t Red) {
        uint8_t* entry = FPalette.data() + Guard + 3 * Index;
        entry[0] = Blue;
        entry[1] = Green;
        entry[2] = Red;
        Keep();
    }

    const uint8_t* Pixel(int32_t X, int32_t Y) const {
        return FBlock.data() + Guard + size_t(Y) * Record.BytesPerLine + size_t(X) * Record.PixelFormat;
    }
    bool PixelUnchanged(int32_t X, int32_t Y) const {
        const size_t offset = Pixel(X, Y) - FBlock.data();
        return std::equal(FBlock.begin() + offset, FBlock.begin() + offset + Record.PixelFormat,
                          FOriginal.begin() + offset);
    }
    bool Untouched() const { return FBlock == FOriginal && FPalette == FOriginalPalette; }
    // Guards, row padding and the palette are never written, whatever happens to the pixels.
    bool OutsideRowsUntouched() const {
        if (!std::equal(FBlock.begin(), FBlock.begin() + Guard, FOriginal.begin()) ||
            !std::equal(FBlock.end() - Guard, FBlock.end(), FOriginal.end() - Guard))
            return false;
        for (int32_t y = 0; y < Record.Height; ++y) {
            const size_t padding =
                Guard + size_t(y) * Record.BytesPerLine + size_t(Record.Width) * Record.PixelFormat;
            if (!std::equal(FBlock.begin() + padding, FBlock.begin() + padding + Padding,
                            FOriginal.begin() + padding))
                return false;
        }
        return FPalette == FOriginalPalette;
    }

    TPluginImage Record{};

private:
    void Keep() {
        FOriginal = FBlock;
        FOriginalPalette = FPalette;
    }
    std::vector<uint8_t> FBlock, FOriginal, FPalette, FOriginalPalette;
};

// The host's side of the protocol: it lists one image under a name and counts the codes it is asked.
struct FakeHost {
    static inline std::string Name;
    static inline const void* Pixels = nullptr;
    static inline int Calls[5] = {};

    static int32_t MARKPLATE_HOST_CALL Answer(int32_t Code, void* Data) {
        if (Code >= 0 && Code < 5)
            ++Calls[Code];
        if (Code == HostEnumImages) {
            auto* entry = static_cast<TPluginImageEntry*>(Data);
            if (entry->Index != 0)
                return 0;
            entry->Name = Name.c_str();
            entry->Pixels = const_cast<void*>(Pixels);
            return 1;
        }
        if (Code == HostMainWindow)
            *static_cast<uint32_t*>(Data) = 0;
        return Code == HostRegister ? 1 : 0;
    }
    static void List(const std::string& ImageName, const TPluginImage& Image) {
        Name = ImageName;
        Pixels = Image.Pixels;
        std::fill(std::begin(Calls), std::end(Calls), 0);
    }
};

} // namespace markplate::testing
