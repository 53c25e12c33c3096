// Which pixels of an image a drawing changed: one byte per pixel, rows top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace markplate {

class TChangeMask {
public:
    TChangeMask() = default;
    // All pixels unmarked.
    TChangeMask(int32_t Width, int32_t Height);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Changed(int32_t X, int32_t Y) const { return FBytes[Index(X, Y)] != 0; }
    void Mark(int32_t X, int32_t Y) { FBytes[Index(X, Y)] = 1; }
    uint8_t* Row(int32_t Y) { return FBytes.data() + Index(0, Y); }
    const uint8_t* Row(int32_t Y) const { return FBytes.data() + Index(0, Y); }
    // The number of marked pixels.
    int64_t Count() const;

private:
    size_t Index(int32_t X, int32_t Y) const { return static_cast<size_t>(Y) * FWidth + X; }

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FBytes;
};

} // namespace markplate
