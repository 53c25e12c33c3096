// Looks at the editor on the X server and at the image it wrote, for the end-to-end drawing test.
//   drawing_probe make IMAGE WIDTH HEIGHT     writes a PNG whose every block of pixels is unlike any other,
//                                             with no pure black or white, to be found in the window
//   drawing_probe origin WINDOW IMAGE [SCALE] prints "X Y": where the image's pixel (0, 0) is in the window
//                                             (shown at 100 %; with SCALE, each pixel a SCALE x SCALE block)
//   drawing_probe button WINDOW COMMAND       prints "X Y": the middle of the toolbar button with that
//                                             command's icon
//   drawing_probe attribute WINDOW N          prints "X Y": the middle of attribute button N of the toolbar
//                                             (0 line width, 1 corner radius, 2 line colour, 3 fill ...)
//   drawing_probe span WINDOW X Y             prints how many pixels from (X, Y) rightwards differ from the
//                                             colour at (X - 2, Y): the shown width of a page at X
//   drawing_probe look WINDOW IMAGE RULE...   the image as the window shows it now, against IMAGE (the
//                                             window is saved to $DRAWING_PROBE_SHOT when set)
//   drawing_probe file ORIGINAL WRITTEN RULE...  the written file: same format, size and pixel kind as
//                                             ORIGINAL, and the rules hold
// A RULE is KIND:LEFT,TOP,RIGHT,BOTTOM in image pixels, both corners inclusive:
//   white   every pixel of the box is white
//   red     every pixel of the box is pure red
//   reds    at least 256 pixels of the box are pure red (a red picture pasted where the test cannot tell)
//   marked  at least one pixel of the box differs from the original
//   same    every pixel of the box is as in the original
//   drawn   the box holds the drawing: every pixel outside all "drawn" boxes is as in the original
// Exit status 0: found / all rules hold; 1: not found / a rule fails (said on stderr); 2: could not look.
#include "editor_ui/icons.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

using markplate::CommandIcon;

QImage GrabWindow(const char* Id) {
    bool number = false;
    const WId window = QString::fromLatin1(Id).toULongLong(&number, 0);
    if (!number || QGuiApplication::primaryScreen() == nullptr)
        return {};
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(
        QImage::Format_ARGB32);
}

// Where Pattern lies in Shot, compared on the pattern's opaque pixels only.
std::optional<QPoint> Find(const QImage& Shot, const QImage& Pattern) {
    for (int y = 0; y + Pattern.height() <= Shot.height(); ++y)
        for (int x = 0; x + Pattern.width() <= Shot.width(); ++x) {
            bool same = true;
            for (int row = 0; same && row < Pattern.height(); ++row)
                for (int column = 0; same && column < Pattern.width(); ++column) {
                    const QRgb wanted = Pattern.pixel(column, row);
                    same = qAlpha(wanted) < 255 || (Shot.pixel(x + column, y + row) | 0xFF000000u) == wanted;
                }
            if (same)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// How often Pattern occurs in Shot, counting up to two.
int Occurrences(const QImage& Shot, const QImage& Pattern) {
    int count = 0;
    QImage rest = Shot;
    while (count < 2) {
        std::optional<QPoint> found = Find(rest, Pattern);
        if (!found)
            break;
        ++count;
        // Hides this occurrence's first pixel, so that the next search finds another one.
        rest.setPixel(*found, ~rest.pixel(*found) | 0xFF000000u);
    }
    return count;
}

// The image's pixel (0, 0) in the window: found by a block of the image that occurs in it only once (in
// a picture of sky, one row is all one colour), tried at several places so that a drawing over some of
// them does not hide it.
std::optional<QPoint> ImageOrigin(const QImage& Shot, const QImage& Image) {
    const int side = qMin(16, qMin(Image.width(), Image.height()));
    for (int row = 1; row < 8; row += 2)
        for (int column = 1; column < 8; column += 2) {
            const QPoint corner(qMin(Image.width() * column / 8, Image.width() - side),
                                qMin(Image.height() * row / 8, Image.height() - side));
            const QImage block = Image.copy(QRect(corner, QSize(side, side)));
            if (Occurrences(Image, block) != 1)
                continue;
            if (std::optional<QPoint> found = Find(Shot, block))
                return *found - corner;
        }
    return std::nullopt;
}

struct Rule {
    QString Kind;
    QRect Box;
};

std::optional<Rule> ParseRule(const QString& Text) {
    const QStringList parts = Text.split(':');
    if (parts.size() != 2)
        return std::nullopt;
    const QStringList numbers = parts[1].split(',');
    if (numbers.size() != 4)
        return std::nullopt;
    int value[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        value[i] = numbers[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QString kind = parts[0];
    if (kind != "white" && kind != "red" && kind != "reds" && kind != "marked" && kind != "same" &&
        kind != "drawn")
        return std::nullopt;
    return Rule{kind, QRect(QPoint(value[0], value[1]), QPoint(value[2], value[3]))};
}

// Checks the rules on Shown (the image as it is now) against Original, both the same size. Returns the
// number of rules that fail, each said on stderr.
int CheckRules(const QImage& Original, const QImage& Shown, const std::vector<Rule>& Rules) {
    int failed = 0;
    auto pixelsDiffer = [&](int x, int y) {
        return (Original.pixel(x, y) | 0xFF000000u) != (Shown.pixel(x, y) | 0xFF000000u);
    };
    std::vector<QRect> drawn;
    for (const Rule& rule : Rules) {
        if (rule.Kind == "drawn") {
            drawn.push_back(rule.Box);
            continue;
        }
        const QRect box = rule.Box.intersected(Original.rect());
        int differing = 0, notWhite = 0, notRed = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                differing += pixelsDiffer(x, y) ? 1 : 0;
                notWhite += (Shown.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu ? 1 : 0;
                notRed += (Shown.pixel(x, y) & 0xFFFFFFu) != 0xFF0000u ? 1 : 0;
            }
        const bool holds = rule.Kind == "white"  ? notWhite == 0 && !box.isEmpty()
                           : rule.Kind == "red"  ? notRed == 0 && !box.isEmpty()
                           : rule.Kind == "reds" ? box.width() * box.height() - notRed >= 256
                           : rule.Kind == "same" ? differing == 0
                                                 : differing > 0;
        if (!holds) {
            ++failed;
            std::fprintf(
                stderr,
                "drawing_probe: %s box (%d,%d)-(%d,%d) fails: %d pixels differ, %d not white, %d not "
                "red\n",
                qPrintable(rule.Kind), rule.Box.left(), rule.Box.top(), rule.Box.right(), rule.Box.bottom(),
                differing, notWhite, notRed);
        }
    }
    if (!drawn.empty()) {
        int outside = 0;
        for (int y = 0; y < Original.height(); ++y)
            for (int x = 0; x < Original.width(); ++x) {
                bool inside = false;
                for (const QRect& box : drawn)
                    inside = inside || box.contains(x, y);
                if (!inside && pixelsDiffer(x, y)) {
                    if (outside++ == 0)
                        std::fprintf(stderr,
                                     "drawing_probe: first changed pixel outside the drawing: (%d,%d)\n", x,
                                     y);
                }
            }
        if (outside > 0) {
            ++failed;
            std::fprintf(stderr, "drawing_probe: %d pixels outside the drawing changed\n", outside);
        }
    }
    return failed;
}

std::optional<std::vector<Rule>> ParseRules(int First, int Count, char** Arguments) {
    std::vector<Rule> rules;
    for (int i = First; i < Count; ++i) {
        std::optional<Rule> rule = ParseRule(QString::fromLatin1(Arguments[i]));
        if (!rule) {
            std::fprintf(stderr, "drawing_probe: not a rule: %s\n", Arguments[i]);
            return std::nullopt;
        }
        rules.push_back(*rule);
    }
    return rules;
}

QImage ReadImage(const char* Path) {
    return QImage(QString::fromLocal8Bit(Path)).convertToFormat(QImage::Format_ARGB32);
}

int Make(char** Arguments) {
    const int width = QString::fromLatin1(Arguments[3]).toInt(),
              height = QString::fromLatin1(Arguments[4]).toInt();
    if (width < 16 || height < 16)
        return 2;
    QImage image(width, height, QImage::Format_RGB32);
    auto channel = [](int Value) { return 16 + (Value & 0xFFFF) % 224; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgb(channel(x * 37 + y * 11), channel((x * 13) ^ (y * 29)), channel(x * y + 5 * x)));
    return image.save(QString::fromLocal8Bit(Arguments[2]), "PNG") ? 0 : 2;
}

int Origin(int Count, char** Arguments) {
    const QImage shot = GrabWindow(Arguments[2]);
    QImage image = ReadImage(Arguments[3]);
    const int scale = Count > 4 ? QString::fromLatin1(Arguments[4]).toInt() : 1;
    if (shot.isNull() || image.isNull() || scale < 1)
        return 2;
    image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    std::optional<QPoint> origin = ImageOrigin(shot, image);
    if (!origin)
        return 1;
    std::printf("%d %d\n", origin->x(), origin->y());
    return 0;
}

int Button(char** Arguments) {
    const QImage shot = GrabWindow(Arguments[2]);
    const QIcon icon = CommandIcon(Arguments[3]);
    if (shot.isNull() || icon.isNull())
        return 2;
    const QImage picture = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    std::optional<QPoint> found = Find(shot, picture);
    if (!found)
        return 1;
    std::printf("%d %d\n", found->x() + picture.width() / 2, found->y() + picture.height() / 2);
    return 0;
}

// The attribute buttons follow the drawing tools, one button width apart. The first, the line width,
// shows a black bar across the whole glyph; it is the first such bar right of "Draw ellipse".
int Attribute(char** Arguments) {
    const QImage shot = GrabWindow(Arguments[2]);
    bool number = false;
    const int index = QString::fromLatin1(Arguments[3]).toInt(&number);
    const QIcon rectangle = CommandIcon("Draw rectangle"), ellipse = CommandIcon("Draw ellipse");
    if (shot.isNull() || !number || index < 0 || rectangle.isNull() || ellipse.isNull())
        return 2;
    auto glyph = [](const QIcon& Icon) {
        return Icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const std::optional<QPoint> left = Find(shot, glyph(rectangle)), right = Find(shot, glyph(ellipse));
    if (!left || !right || right->y() != left->y() || right->x() <= left->x())
        return 1;
    const int step = right->x() - left->x();
    auto black = [&](int x, int y) { return (shot.pixel(x, y) & 0xFFFFFFu) == 0; };
    for (int x = right->x() + 16; x + 16 <= shot.width(); ++x)
        for (int y = right->y(); y < right->y() + 16 && y < shot.height(); ++y) {
            int run = 0;
            while (run < 16 && black(x + run, y))
                ++run;
            if (run == 16 && (x == 0 || !black(x - 1, y))) {
                std::printf("%d %d\n", x + 8 + index * step, right->y() + 8);
                return 0;
            }
        }
    return 1;
}

int Span(char** Arguments) {
    const QImage shot = GrabWindow(Arguments[2]);
    const QPoint start(QString::fromLatin1(Arguments[3]).toInt(), QString::fromLatin1(Arguments[4]).toInt());
    if (shot.isNull() || !shot.rect().contains(start) || start.x() < 2)
        return 2;
    const QRgb surround = shot.pixel(start - QPoint(2, 0));
    int length = 0;
    while (start.x() + length < shot.width() && shot.pixel(start + QPoint(length, 0)) != surround)
        ++length;
    std::printf("%d\n", length);
    return 0;
}

int Look(int Count, char** Arguments) {
    const QImage shot = GrabWindow(Arguments[2]);
    const QImage image = ReadImage(Arguments[3]);
    std::optional<std::vector<Rule>> rules = ParseRules(4, Count, Arguments);
    if (shot.isNull() || image.isNull() || !rules)
        return 2;
    // A copy of what was seen, to look at when a rule fails.
    if (const QByteArray keep = qgetenv("DRAWING_PROBE_SHOT"); !keep.isEmpty())
        shot.save(QString::fromLocal8Bit(keep));
    std::optional<QPoint> origin = ImageOrigin(shot, image);
    if (!origin) {
        std::fprintf(stderr, "drawing_probe: the window does not show the image\n");
        return 1;
    }
    return CheckRules(image, shot.copy(QRect(*origin, image.size())), *rules) == 0 ? 0 : 1;
}

int File(int Count, char** Arguments) {
    QImageReader original(QString::fromLocal8Bit(Arguments[2]));
    QImageReader written(QString::fromLocal8Bit(Arguments[3]));
    std::optional<std::vector<Rule>> rules = ParseRules(4, Count, Arguments);
    const QImage before = original.read(), after = written.read();
    if (before.isNull() || !rules)
        return 2;
    if (after.isNull() || written.format() != original.format() || after.size() != before.size() ||
        after.format() != before.format()) {
        std::fprintf(stderr,
                     "drawing_probe: written as %s %dx%d format %d, the original is %s %dx%d format %d\n",
                     written.format().constData(), after.width(), after.height(), int(after.format()),
                     original.format().constData(), before.width(), before.height(), int(before.format()));
        return 1;
    }
    return CheckRules(before.convertToFormat(QImage::Format_ARGB32),
                      after.convertToFormat(QImage::Format_ARGB32), *rules) == 0
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == "make" && argc == 5)
        return Make(argv);
    if (mode == "origin" && (argc == 4 || argc == 5))
        return Origin(argc, argv);
    if (mode == "button" && argc == 4)
        return Button(argv);
    if (mode == "attribute" && argc == 4)
        return Attribute(argv);
    if (mode == "span" && argc == 5)
        return Span(argv);
    if (mode == "look" && argc >= 4)
        return Look(argc, argv);
    if (mode == "file" && argc >= 4)
        return File(argc, argv);
    std::fprintf(stderr,
                 "usage: drawing_probe make|origin|button|attribute|span|look|file ... (see the source)\n");
    return 2;
}
