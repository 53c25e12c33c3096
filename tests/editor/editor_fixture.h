// A core at 96 pixels per inch with one page of a given size in screen pixels, and boxes to put on it.
#pragma once

#include "editor/editor_core.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "object_session.h"
#include "platform/gui_application.h"

#include <gtest/gtest.h>

#include <memory>

namespace markplate::test {

// Units per screen pixel at 96 pixels per inch and 100 %.
constexpr double kUnitsPerPixel = UnitsPerInch / 96.0;

inline int32_t Pixels(double Count) {
    return static_cast<int32_t>(Count * kUnitsPerPixel + 0.5);
}

inline std::unique_ptr<TEditorCore> MakeCore(int PageWidthPixels, int PageHeightPixels, int CanvasWidth,
                                             int CanvasHeight) {
    EnsureGuiApplication();
    auto core = std::make_unique<TEditorCore>(96);
    TDiagramPage* page = core->Container().AppendPage();
    InitPage(*page, nullptr);
    page->FWidth = Pixels(PageWidthPixels);
    page->FHeight = Pixels(PageHeightPixels);
    core->DrawPanelResize(CanvasWidth, CanvasHeight);
    core->SetActivePage(0);
    return core;
}

// A filled box without outline; Left, Top, Right, Bottom in screen pixels at 100 %.
inline TRectangleObject* AddBox(TBaseObjectList& Layer, int Left, int Top, int Right, int Bottom,
                                TColor Fill) {
    auto box = TBaseObject::CreateNew<TRectangleObject>();
    box->FRect = TRect{Pixels(Left), Pixels(Top), Pixels(Right), Pixels(Bottom)};
    box->FFillColor = Fill;
    box->FLineColor = clNone;
    TRectangleObject* result = box.get();
    Layer.Add(std::move(box));
    return result;
}

inline TColor PixelAt(const QImage& Image, int X, int Y) {
    QRgb pixel = Image.pixel(X, Y);
    return RGB(uint8_t(qRed(pixel)), uint8_t(qGreen(pixel)), uint8_t(qBlue(pixel)));
}

} // namespace markplate::test
