// Writes the example diagram (example.zrd) and the example photo-like background (example.png) into the
// folder given as the only argument. The picture is drawn here, so the example carries no outside image.
#include "model/diagram.h"
#include "model/ellipse_object.h"
#include "model/flowchart_object.h"
#include "model/rectangle_object.h"
#include "objects/class_table.h"
#include "objects/curve_line_object.h"
#include "objects/diagram_file.h"
#include "objects/straight_line_object.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <exception>
#include <string>

using namespace markplate;

namespace {

// Four by three inches: 385 x 289 pixels at 96 pixels per inch.
constexpr int32_t kInch = 64008;
constexpr int32_t kPageWidth = 4 * kInch;
constexpr int32_t kPageHeight = 3 * kInch;

template <class T> T* Add(TDiagramLayer& Layer, std::unique_ptr<T> Object) {
    T* raw = Object.get();
    Layer.Add(std::move(Object));
    return raw;
}

void AddNote(TDiagramLayer& layer);

void BuildDiagram(TDiagramContainer& Container) {
    Container.New();
    Container.FObjectShadows = true;
    TDiagramPage& page = *Container.Page(0);
    page.FWidth = kPageWidth;
    page.FHeight = kPageHeight;
    TDiagramLayer& layer = *page.Layer(0);

    auto title = TBaseObject::CreateNew<TRectangleObject>();
    title->FRect = {kInch / 8, kInch / 8, kInch * 31 / 8, kInch / 2};
    title->FFillColor = clNone;
    title->FLineColor = clNone;
    title->SetText("\\BMarkplate\\b on a \\Ipicture\\i");
    title->FTextXAlign = 3;
    title->FTextColor = 0x202020;
    Add(layer, std::move(title));

    auto start = TFlowchartObject::CreateFlowchart(fkRounded1);
    start->FRect = {kInch / 4, kInch * 3 / 4, kInch * 5 / 4, kInch * 5 / 4};
    start->FFillColor = 0xC0E0FF;
    start->FLineColor = 0x804000;
    start->FLineWidth = 600;
    start->SetText("Start");
    start->FTextXAlign = 3;
    start->FTextYAlign = 1;
    TFlowchartObject* startRaw = Add(layer, std::move(start));

    auto decide = TFlowchartObject::CreateFlowchart(fkSlantRight);
    decide->FRect = {kInch * 3 / 2, kInch * 3 / 4, kInch * 5 / 2, kInch * 5 / 4};
    decide->FFillColor = 0xD0FFD0;
    decide->FLineColor = 0x006000;
    decide->FLineWidth = 600;
    decide->SetText("Check");
    decide->FTextXAlign = 3;
    decide->FTextYAlign = 1;
    TFlowchartObject* decideRaw = Add(layer, std::move(decide));

    auto finish = TBaseObject::CreateNew<TEllipseObject>();
    finish->FRect = {kInch * 11 / 4, kInch * 3 / 4, kInch * 15 / 4, kInch * 5 / 4};
    finish->FFillColor = 0xB0B0FF;
    finish->FLineColor = 0x000080;
    finish->FLineWidth = 600;
    finish->SetText("\\BDone\\b");
    finish->FTextXAlign = 3;
    finish->FTextYAlign = 1;
    TEllipseObject* finishRaw = Add(layer, std::move(finish));

    // Connectors glued to the shapes' link points and a curve; they go in only when this build reads
    // lines back, so that the example always loads.
    if (CreateObjectOfClass(4) == nullptr || CreateObjectOfClass(11) == nullptr) {
        AddNote(layer);
        return;
    }
    auto first = TBaseObject::CreateNew<TStraightLineObject>();
    first->FLineWidth = 400;
    first->FLineEnd = 1 | (8 << 8);
    TStraightLineObject* firstRaw = Add(layer, std::move(first));
    firstRaw->SetLink(1, startRaw, 1);
    firstRaw->SetLink(2, decideRaw, 3);
    auto second = TBaseObject::CreateNew<TStraightLineObject>();
    second->FLineWidth = 400;
    second->FLineEnd = 1 | (8 << 8);
    TStraightLineObject* secondRaw = Add(layer, std::move(second));
    secondRaw->SetLink(1, decideRaw, 1);
    secondRaw->SetLink(2, finishRaw, 3);

    auto curve = TBaseObject::CreateNew<TCurveLineObject>();
    curve->FLineColor = 0x0000C0;
    curve->FLineWidth = 700;
    curve->FPoints = {{kInch / 2, kInch * 5 / 2},
                      {kInch * 5 / 4, kInch * 7 / 4},
                      {kInch * 2, kInch * 5 / 2},
                      {kInch * 11 / 4, kInch * 7 / 4},
                      {kInch * 7 / 2, kInch * 5 / 2}};
    curve->UpdateBounds();
    Add(layer, std::move(curve));
    AddNote(layer);
}

void AddNote(TDiagramLayer& layer) {
    auto note = TBaseObject::CreateNew<TRectangleObject>();
    note->FRect = {kInch / 4, kInch * 3 / 2, kInch * 3 / 2, kInch * 2};
    note->FFillColor = 0xFFFFE0;
    note->FLineColor = 0x808080;
    note->FLineWidth = 300;
    note->SetText("x\\Iy\\i = 2");
    note->FTextXAlign = 3;
    note->FTextYAlign = 1;
    Add(layer, std::move(note));
}

// A sky-to-meadow picture with a sun: soft gradients that show how the drawing sits on a photo.
QImage DrawBackground() {
    QImage image(385, 289, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 289);
    sky.setColorAt(0, QColor(110, 160, 230));
    sky.setColorAt(0.6, QColor(200, 225, 250));
    sky.setColorAt(0.61, QColor(120, 180, 90));
    sky.setColorAt(1, QColor(60, 120, 50));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 90));
    painter.drawEllipse(QPointF(330, 40), 24, 24);
    painter.end();
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication application(argc, argv);
        InstallClassTable();
        TDiagramContainer container;
        BuildDiagram(container);
        SaveDiagramToFile(container, folder + "/example.zrd");
        if (!DrawBackground().save(QString::fromStdString(folder + "/example.png")))
            throw Exception("cannot write example.png");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_example: %s\n", error.what());
        return 1;
    }
    return 0;
}
