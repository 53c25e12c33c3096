/*
 * Adds up what a read builds and raises once a total passes its limit. The totals live in a budget
 * attached to the stream: the first TReadScope attaches its own, scopes opened inside it find and
 * share that one, and only the scope that attached it detaches it.
 */
#include "persistence/read_budget.h"

#include "persistence/stream.h"

namespace markplate {

namespace {

void Charge(int64_t& Used, int64_t Count, int64_t Limit, const char* What) {
    // The total may reach the limit exactly: with a limit of 3, the third item passes and the
    // fourth raises.
    Used += Count;
    if (Used > Limit)
        throw EReadLimit(std::string("Too many ") + What + " (more than " + std::to_string(Limit) + ")");
}

} // namespace

void TReadBudget::ChargePages(int64_t Count) {
    Charge(FPages, Count, FLimits.Pages, "pages");
}

void TReadBudget::ChargeLayers(int64_t Count) {
    Charge(FLayers, Count, FLimits.Layers, "layers");
}

void TReadBudget::ChargeObjects(int64_t Count) {
    Charge(FObjects, Count, FLimits.Objects, "objects");
}

void TReadBudget::ChargePicturePixels(int64_t Width, int64_t Height) {
    // Both sides are 32-bit values read from a record, so the product cannot overflow.
    FPicturePixels += Width * Height;
    if (FPicturePixels > FLimits.PicturePixels)
        throw EReadLimit("Pictures too large (" + std::to_string(Width) + " x " + std::to_string(Height) +
                         " pixels; more than " + std::to_string(FLimits.PicturePixels) + " pixels in all)");
}

void TReadBudget::EnterNesting() {
    // Tested before counting, because when this raises inside the TNestedRead constructor its
    // destructor does not run, and no LeaveNesting would undo the step.
    if (FNesting >= FLimits.Nesting)
        throw EReadLimit("Groups nested too deeply (more than " + std::to_string(FLimits.Nesting) +
                         " levels)");
    ++FNesting;
}

TReadScope::TReadScope(TBaseStream& Stream)
    : FStream(Stream), FBudget(Stream.ReadBudget()), FAttached(FBudget == nullptr) {
    if (FAttached) {
        FBudget = &FOwn;
        FStream.SetReadBudget(FBudget);
    }
}

TReadScope::~TReadScope() {
    if (FAttached)
        FStream.SetReadBudget(nullptr);
}

TNestedRead::TNestedRead(TBaseStream& Stream) : FScope(Stream) {
    FScope.Budget().EnterNesting();
}

} // namespace markplate
