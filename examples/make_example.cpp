// Draws the example background picture (example.png, 385 x 289 pixels: the example diagram's 4 x 3 inch
// page at 96 pixels per inch) into the folder given as the only argument. The picture is made here, so
// the example carries no outside image. The example diagram itself is example.json, made into
// example.zrd by 'markplate build'.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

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
        if (!DrawBackground().save(QString::fromStdString(folder + "/example.png")))
            throw std::runtime_error("cannot write example.png");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_example: %s\n", error.what());
        return 1;
    }
    return 0;
}
