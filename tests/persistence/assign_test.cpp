/*
 * Tests the two-sided assignment protocol of TAssignObject with three small classes. A target's
 * Assign first tries the source types it knows, then falls back to the base class, which asks the
 * source's AssignTo to fill the target. If the source does not know the target either, the base
 * AssignTo raises an error naming both classes. The tests follow these three outcomes in turn:
 * direct copy, handover and failure.
 */
#include "persistence/assign.h"

#include <gtest/gtest.h>

namespace markplate {
namespace {

// A small family of classes: TPicture knows only itself; TShape knows itself and can take a TPicture
// through the picture's AssignTo; TBitmapLike knows nobody.
struct TPicture : TAssignObject {
    int Value = 0;
    // Mutable because AssignTo is const but has to count its calls; the count shows which side did
    // the copying.
    mutable int AssignToCalls = 0;
    std::string ClassName() const override { return "TPicture"; }
    // Both bodies follow TShape, because AssignTo writes to a TShape member and needs the complete
    // type.
    void Assign(const TAssignObject& Source) override;
    void AssignTo(TAssignObject& Dest) const override;
};

struct TShape : TAssignObject {
    int Value = 0;
    std::string ClassName() const override { return "TShape"; }
    void Assign(const TAssignObject& Source) override {
        if (auto* shape = dynamic_cast<const TShape*>(&Source)) {
            Value = shape->Value;
            return;
        }
        // Reached for every source that is not a TShape. The base call gives the source its
        // chance, so leaving it out would turn an unknown source into a silent no-op.
        TAssignObject::Assign(Source);
    }
};

void TPicture::Assign(const TAssignObject& Source) {
    if (auto* picture = dynamic_cast<const TPicture*>(&Source)) {
        Value = picture->Value;
        return;
    }
    TAssignObject::Assign(Source);
}

void TPicture::AssignTo(TAssignObject& Dest) const {
    ++AssignToCalls;
    if (auto* shape = dynamic_cast<TShape*>(&Dest)) {
        // The factor of 10 marks the route: a source value of 4 arrives as 40 through AssignTo,
        // where a plain copy would give 4.
        shape->Value = Value * 10;
        return;
    }
    // Ends the chain: the base version raises the error, so an unknown target is never left
    // unchanged without notice.
    TAssignObject::AssignTo(Dest);
}

// Overrides neither Assign nor AssignTo, so both directions run through the base class. The error
// texts use the name returned by ClassName, not the C++ type name.
struct TLinearBitmapLike : TAssignObject {
    int Value = 7;
    std::string ClassName() const override { return "TLinearBitmap"; }
};

TEST(AssignTest, OwnClassCopiesWithoutTheOtherSide) {
    TPicture source, target;
    source.Value = 42;
    target.Assign(source);
    EXPECT_EQ(target.Value, 42);
    EXPECT_EQ(source.AssignToCalls, 0);
}

TEST(AssignTest, TargetThatDoesNotKnowTheSourceHandsOverToAssignTo) {
    TPicture source;
    source.Value = 4;
    TShape target;
    target.Assign(source);
    EXPECT_EQ(target.Value, 40);
    EXPECT_EQ(source.AssignToCalls, 1);

    // The same pair reached from the source's side.
    TShape other;
    source.AssignTo(other);
    EXPECT_EQ(other.Value, 40);
}

TEST(AssignTest, UnknownPairsFailWithBothClassNamesAndChangeNothing) {
    TLinearBitmapLike bitmap;
    TShape shape;
    shape.Value = 3;
    TPicture picture;
    picture.Value = 5;
    // The same pair must give the same text from either side, always with the source named first,
    // although AssignTo is called on the source and Assign on the target.
    struct Case {
        TAssignObject* Target;
        const TAssignObject* Source;
        bool ThroughAssignTo;
        const char* Text;
    } cases[] = {
        {&shape, &bitmap, false, "Cannot assign TLinearBitmap to TShape"},
        {&shape, &bitmap, true, "Cannot assign TLinearBitmap to TShape"},
        {&bitmap, &picture, false, "Cannot assign TPicture to TLinearBitmap"},
        {&bitmap, &picture, true, "Cannot assign TPicture to TLinearBitmap"},
        {&picture, &shape, false, "Cannot assign TShape to TPicture"},
    };
    for (const Case& c : cases) {
        try {
            if (c.ThroughAssignTo)
                c.Source->AssignTo(*c.Target);
            else
                c.Target->Assign(*c.Source);
            ADD_FAILURE() << c.Text;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.Text);
        }
    }
    // One set of objects serves all the cases, so these values also show that no failed attempt
    // wrote to its target.
    EXPECT_EQ(shape.Value, 3);
    EXPECT_EQ(picture.Value, 5);
    EXPECT_EQ(bitmap.Value, 7);
}

} // namespace
} // namespace markplate
