// Looks at a window on the X server: does it show the given image? Grabs the window's pixels and searches
// them for a block from the middle of the image, pixel for pixel (the editor shows the page at 100 %).
//   window_probe WINDOW_ID IMAGE [GRAB.png]   exit 0: found, 1: not found, 2: could not look
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

bool ShowsBlock(const QImage& Shot, const QImage& Block) {
    for (int y = 0; y + Block.height() <= Shot.height(); ++y)
        for (int x = 0; x + Block.width() <= Shot.width(); ++x) {
            bool same = true;
            for (int row = 0; same && row < Block.height(); ++row)
                for (int column = 0; same && column < Block.width(); ++column)
                    same = Shot.pixel(x + column, y + row) == Block.pixel(column, row);
            if (same)
                return true;
        }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe WINDOW_ID IMAGE [GRAB.png]\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    bool number = false;
    const WId window = QString::fromLatin1(argv[1]).toULongLong(&number, 0);
    const QImage image = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (!number || image.isNull() || QGuiApplication::primaryScreen() == nullptr) {
        std::fprintf(stderr, "window_probe: cannot read the window id or the image\n");
        return 2;
    }
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
    if (argc > 3)
        shot.save(QString::fromLocal8Bit(argv[3]));
    const int side = qMin(24, qMin(image.width(), image.height()));
    const QImage block = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (!ShowsBlock(shot, block)) {
        std::fprintf(stderr, "window_probe: the %dx%d window does not show the image\n", shot.width(),
                     shot.height());
        return 1;
    }
    return 0;
}
