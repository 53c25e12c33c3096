// The laid-out text of one text object, kept between paints so that a label drawn on every frame is
// measured and laid out once, and only put on the canvas again.
//
// Invalidation has one rule: a kept layout is used only while everything it was made from is equal to
// what the current draw passes in: the text, the size of the box (not its place: layouts are kept
// relative to it), margins, alignment, colour, default font, scale, font smoothing, line breaking,
// separator pen, page fields and the class of the canvas that measured it. Any other draw lays the text
// out afresh and keeps that layout instead. So no edit, undo, zoom or property change can show a stale
// layout, and nothing has to remember to drop one.
//
// The layouts of all objects share one budget in bytes: past it, the least recently drawn objects'
// layouts go first. Drawing from any thread is safe.
#pragma once

#include "model/text_markup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace markplate {

class TextLayoutCache {
public:
    TextLayoutCache();
    ~TextLayoutCache();
    // A copy keeps nothing of the original's layout: it is laid out on its first draw.
    TextLayoutCache(const TextLayoutCache&);
    TextLayoutCache& operator=(const TextLayoutCache&);

    // Draws as DrawMarkupText(canvas, text, box) does (the same canvas calls in the same order, the same
    // result), from the kept layout when it still applies.
    TextLayout Draw(Canvas& canvas, std::string_view text, const TextBox& box);

    // The budget shared by all objects' layouts; 0 keeps nothing (every draw lays out afresh).
    static constexpr size_t kDefaultLimitBytes = size_t{16} << 20;
    static void SetLimit(size_t bytes);
    static size_t KeptBytes();
    static size_t KeptEntries();

private:
    uint64_t id_; // this object's slot in the shared store
};

} // namespace markplate
