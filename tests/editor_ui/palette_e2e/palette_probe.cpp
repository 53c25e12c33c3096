// Finds a template of the palette panel in the editor's window on the X server, for the palette drag test.
//   palette_probe find WINDOW RED GREEN BLUE   prints "X Y": a point inside the topmost area of exactly that
//                                               colour in the palette panel (the window's right 200 pixels)
// Exit status 0: found; 1: not found; 2: could not look.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

QImage GrabWindow(const char* Id) {
    bool number = false;
    const WId window = QString::fromLatin1(Id).toULongLong(&number, 0);
    if (!number || QGuiApplication::primaryScreen() == nullptr)
        return {};
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(
        QImage::Format_RGB32);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 6 || QString::fromLatin1(argv[1]) != "find") {
        std::fprintf(stderr, "usage: palette_probe find WINDOW RED GREEN BLUE\n");
        return 2;
    }
    const QImage shot = GrabWindow(argv[2]);
    if (shot.isNull()) {
        std::fprintf(stderr, "cannot grab window %s\n", argv[2]);
        return 2;
    }
    const QRgb wanted = qRgb(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    for (int y = 0; y < shot.height(); ++y)
        for (int x = std::max(0, shot.width() - 200); x < shot.width(); ++x) {
            if ((shot.pixel(x, y) | 0xFF000000u) != (wanted | 0xFF000000u))
                continue;
            // The top of the area: its middle lies a few pixels lower, below the middle of this run.
            int run = 0;
            while (x + run < shot.width() && (shot.pixel(x + run, y) | 0xFF000000u) == (wanted | 0xFF000000u))
                ++run;
            std::printf("%d %d\n", x + run / 2, y + 6);
            return 0;
        }
    std::fprintf(stderr, "no pixel of that colour in the palette panel\n");
    return 1;
}
