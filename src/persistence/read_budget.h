// What one read of a document may build: a budget of pages, layers, objects, picture pixels, nesting and
// inflated bytes, so that a small hostile file cannot make the reader allocate gigabytes or recurse until
// the stack runs out. The budget travels with the stream the records are read from.
#pragma once

#include "platform/errors.h"

#include <cstdint>
#include <string>

namespace markplate {

class TBaseStream;

// The limits of one read. Each is far above what a drawing made by hand holds (a few pages of three
// layers, thousands of objects, a few photos, groups a handful deep), and low enough that a file that
// reaches all of them at once still loads within about a gigabyte.
struct TReadLimits {
    // Bytes one compressed file may expand to.
    int64_t InflatedBytes = int64_t{512} << 20;
    int64_t Pages = 10000;
    int64_t Layers = 100000;
    // Objects of every list, group members included.
    int64_t Objects = 1000000;
    // Pixels of every picture together (a 100-megapixel photo fits).
    int64_t PicturePixels = int64_t{1} << 27;
    // Groups inside groups. Every walk over groups recurses once per level; at this depth the deepest
    // walk stays far inside a 1 MiB thread stack.
    int32_t Nesting = 64;
};

// A read went past one of its limits: the text names what was too large.
class EReadLimit : public Exception {
public:
    using Exception::Exception;
};

class TReadBudget {
public:
    explicit TReadBudget(const TReadLimits& Limits = TReadLimits()) : FLimits(Limits) {}

    const TReadLimits& Limits() const { return FLimits; }

    // Each charge counts what was read so far and raises EReadLimit once the total passes the limit.
    void ChargePages(int64_t Count);
    void ChargeLayers(int64_t Count);
    void ChargeObjects(int64_t Count);
    void ChargePicturePixels(int64_t Width, int64_t Height);

    // One level deeper into nested groups; raises EReadLimit past the nesting limit.
    void EnterNesting();
    void LeaveNesting() { --FNesting; }

private:
    TReadLimits FLimits;
    int64_t FPages = 0;
    int64_t FLayers = 0;
    int64_t FObjects = 0;
    int64_t FPicturePixels = 0;
    int32_t FNesting = 0;
};

// The budget of the stream being read for as long as the scope lives. A stream that carries none (a
// clipboard payload, an undo snapshot, a record read on its own) gets a fresh budget with the default
// limits for the scope's lifetime, so every read is bounded.
class TReadScope {
public:
    explicit TReadScope(TBaseStream& Stream);
    ~TReadScope();
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

    TReadBudget& Budget() { return *FBudget; }

private:
    TBaseStream& FStream;
    TReadBudget FOwn;
    TReadBudget* FBudget;
    bool FAttached;
};

// One level of group nesting for as long as the scope lives.
class TNestedRead {
public:
    explicit TNestedRead(TBaseStream& Stream);
    ~TNestedRead() { FScope.Budget().LeaveNesting(); }
    TNestedRead(const TNestedRead&) = delete;
    TNestedRead& operator=(const TNestedRead&) = delete;

private:
    TReadScope FScope;
};

} // namespace markplate
