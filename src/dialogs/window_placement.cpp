/*
 * Lets placement code written against the PlacementWindow interface read and move a real Qt
 * window. An adapter holds a reference to the widget for one call only. The overloads without a
 * store look up the process-wide one and forward to those with a store, which wrap the widget and
 * pass it on.
 */
#include "dialogs/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace markplate {

namespace {

// A top-level widget as the placement sees it: position of the frame, size of the window.
class WidgetPlacement : public PlacementWindow {
public:
    explicit WidgetPlacement(QWidget& widget) : FWidget(widget) {}
    bool IsMaximized() const override { return FWidget.windowState() & Qt::WindowMaximized; }
    void Maximize() override { FWidget.setWindowState(FWidget.windowState() | Qt::WindowMaximized); }
    int Left() const override { return FWidget.pos().x(); }
    int Top() const override { return FWidget.pos().y(); }
    int Width() const override { return FWidget.width(); }
    int Height() const override { return FWidget.height(); }
    // move() takes both coordinates, so the other one is read back. pos() and move() both count
    // from the frame, so the window does not creep by its thickness.
    void SetLeft(int Value) override { FWidget.move(Value, FWidget.pos().y()); }
    void SetTop(int Value) override { FWidget.move(FWidget.pos().x(), Value); }
    void SetWidth(int Value) override { FWidget.resize(std::max(1, Value), FWidget.height()); }
    void SetHeight(int Value) override { FWidget.resize(FWidget.width(), std::max(1, Value)); }
    Rect Desktop() const override {
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect all = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
        // Right and bottom are exclusive: the fallback gives 0, 0, 1024, 768, where QRect::right()
        // would give 1023.
        return {all.x(), all.y(), all.x() + all.width(), all.y() + all.height()};
    }

private:
    QWidget& FWidget;
};

} // namespace

void SaveWindowPlacement(TProgramSetup& Store, const QWidget& Form) {
    // The adapter needs a mutable reference, but it is passed on as const, which leaves only the
    // reading methods callable.
    WidgetPlacement placement(const_cast<QWidget&>(Form));
    SaveWindowPlacement(Store, static_cast<const PlacementWindow&>(placement));
}

bool RestoreWindowPlacement(TProgramSetup& Store, QWidget& Form) {
    WidgetPlacement placement(Form);
    return RestoreWindowPlacement(Store, static_cast<PlacementWindow&>(placement));
}

void SaveWindowPlacement(const QWidget& Form) {
    if (TProgramSetup* store = ProgramSetup())
        SaveWindowPlacement(*store, Form);
}

bool RestoreWindowPlacement(QWidget& Form) {
    TProgramSetup* store = ProgramSetup();
    return store ? RestoreWindowPlacement(*store, Form) : false;
}

} // namespace markplate
