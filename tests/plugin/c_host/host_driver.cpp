// Plays the person at the screen for the C test host: a timer on the Qt application looks for the
// library's modal dialogs and editor window and acts on them with real mouse clicks and close events.
#include "host_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Step {
    bool Dialog = true;
    std::string Caption;             // the button to click (dialog steps)
    void (*Action)(void*) = nullptr; // run while the editor is open (editor steps)
    void* Context = nullptr;
};

std::deque<Step>& Steps() {
    static std::deque<Step> steps;
    return steps;
}

// What was seen at each step: the text (dialog text or window caption) and the X window that owns the
// window, at the root of its chain of transient parents (0 for none).
struct Seen {
    std::string Text;
    unsigned long Owner = 0;
    bool AboveHost = false; // editors only
};

std::vector<Seen>& Recorded() {
    static std::vector<Seen> seen;
    return seen;
}

// Runs xprop with the arguments; its output, empty when it could not run.
QString Xprop(const QStringList& Arguments) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), Arguments);
    if (!xprop.waitForFinished(10000) || xprop.exitStatus() != QProcess::NormalExit)
        return {};
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

// The window ids in an xprop answer ("NAME(WINDOW): window id # 0x1, 0x2"), in order.
std::vector<unsigned long> WindowIds(const QString& Answer) {
    std::vector<unsigned long> ids;
    const qsizetype hash = Answer.indexOf(QStringLiteral("# "));
    if (hash < 0)
        return ids;
    for (const QString& part : Answer.mid(hash + 2).split(QLatin1Char(','))) {
        bool number = false;
        const unsigned long id = part.trimmed().toULong(&number, 0);
        if (number)
            ids.push_back(id);
    }
    return ids;
}

// The owner as the window manager sees it: the X server's WM_TRANSIENT_FOR of the window, followed to
// the root of the chain (0 when the window names none).
unsigned long OwnerOf(QWidget* Window) {
    unsigned long owner = 0;
    unsigned long window = static_cast<unsigned long>(Window->winId());
    for (int hop = 0; hop < 8; ++hop) {
        const std::vector<unsigned long> next = WindowIds(
            Xprop({QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")}));
        if (next.empty() || next.front() == 0)
            break;
        owner = window = next.front();
    }
    return owner;
}

QWidget*& HostWindow() {
    static QWidget* window = nullptr;
    return window;
}

// Whether the window manager keeps the editor above the host's window when the host's window is raised
// (the stacking order of its managed windows, bottom to top).
bool StaysAboveHost(QWidget* Editor) {
    if (HostWindow() == nullptr)
        return false;
    HostWindow()->raise();
    const unsigned long editor = static_cast<unsigned long>(Editor->winId());
    const unsigned long host = static_cast<unsigned long>(HostWindow()->winId());
    bool above = false;
    for (int look = 0; look < 10; ++look) {
        QTest::qWait(100);
        const std::vector<unsigned long> stacking =
            WindowIds(Xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
        const auto at = [&](unsigned long id) { return std::find(stacking.begin(), stacking.end(), id); };
        above = at(editor) != stacking.end() && at(host) != stacking.end() && at(editor) > at(host);
    }
    return above;
}

int ArgumentCount = 1;
char ProgramName[] = "host_test";
char* Arguments[] = {ProgramName, nullptr};

// What the dialog says, as assistive technology reads it: the message's accessible name, else its labels.
std::string DialogText(QDialog* Dialog) {
    if (auto* message = Dialog->findChild<QWidget*>(QStringLiteral("Message")))
        return message->accessibleName().toStdString();
    std::string text;
    for (QLabel* label : Dialog->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        if (!text.empty())
            text += '\n';
        text += label->text().toStdString();
    }
    return text;
}

QMainWindow* VisibleEditor() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

QWidget* CanvasOf(QMainWindow* Editor) {
    for (QWidget* widget : Editor->findChildren<QWidget*>())
        if (QByteArray(widget->metaObject()->className()).endsWith("TCanvasWidget"))
            return widget;
    return nullptr;
}

// Where image pixel (0, 0) is on the canvas: the first place that shows a block from the image's top-left
// corner pixel for pixel (the editor shows the page at 100 %, never smoothed).
std::optional<QPoint> FindImage(const QImage& Shot, const QImage& Image) {
    const QImage block = Image.copy(0, 0, qMin(8, Image.width()), qMin(8, Image.height()));
    for (int y = 0; y + block.height() <= Shot.height(); ++y)
        for (int x = 0; x + block.width() <= Shot.width(); ++x) {
            bool same = true;
            for (int row = 0; same && row < block.height(); ++row)
                for (int column = 0; same && column < block.width(); ++column)
                    same = Shot.pixel(x + column, y + row) == block.pixel(column, row);
            if (same)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// A move with the left button held (QTest's widget moves carry no buttons).
void MoveHeld(QWidget* Canvas, QPoint To) {
    QMouseEvent move(QEvent::MouseMove, QPointF(To), QPointF(Canvas->mapToGlobal(To)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Canvas, &move);
}

void AnswerDialog(QDialog* Dialog, const std::string& Caption) {
    Recorded().push_back({DialogText(Dialog), OwnerOf(Dialog)});
    for (QAbstractButton* button : Dialog->findChildren<QAbstractButton*>()) {
        if (button->text().toStdString() == Caption) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    Recorded().back().Text = "no button \"" + Caption + "\" in: " + Recorded().back().Text;
    Dialog->reject();
}

// One look at the screen: does the next step's window show?
void Look(QElapsedTimer& idle) {
    QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && !dialog->isVisible())
        dialog = nullptr;
    if (Steps().empty()) {
        // A dialog nobody expects is recorded and closed, so that a failing test ends.
        if (dialog != nullptr && idle.elapsed() > 3000) {
            Recorded().push_back({"unexpected dialog: " + DialogText(dialog), OwnerOf(dialog)});
            dialog->reject();
        }
        if (dialog == nullptr)
            idle.restart();
        return;
    }
    idle.restart();
    Step step = Steps().front();
    if (step.Dialog && dialog != nullptr) {
        Steps().pop_front();
        QTimer::singleShot(0, dialog, [dialog, step] { AnswerDialog(dialog, step.Caption); });
    } else if (!step.Dialog && dialog == nullptr) {
        QMainWindow* editor = VisibleEditor();
        if (editor == nullptr)
            return;
        Steps().pop_front();
        QTimer::singleShot(0, editor, [editor, step] {
            Recorded().push_back(
                {editor->windowTitle().toStdString(), OwnerOf(editor), StaysAboveHost(editor)});
            if (step.Action != nullptr)
                step.Action(step.Context);
            editor->close();
        });
    }
}

// Runs whenever a Qt application object is constructed, also the one the library creates.
void Arm() {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* idle = new QElapsedTimer;
    idle->start();
    QObject::connect(timer, &QTimer::timeout, timer, [idle] { Look(*idle); });
    QObject::connect(timer, &QObject::destroyed, [idle] { delete idle; });
    timer->start(10);
}

} // namespace

extern "C" {

void DriverStart(int Kind) {
    if (Kind == DriverWidgetsApplication)
        new QApplication(ArgumentCount, Arguments);
    else if (Kind == DriverGuiApplication)
        new QGuiApplication(ArgumentCount, Arguments);
    if (Kind != DriverGuiApplication)
        qAddPreRoutine(Arm);
}

int DriverApplicationExists(void) {
    return QCoreApplication::instance() != nullptr;
}

const void* DriverApplicationAddress(void) {
    return QCoreApplication::instance();
}

void DriverAnswerDialog(const char* ButtonCaption) {
    Steps().push_back({true, ButtonCaption, nullptr, nullptr});
}

void DriverCloseEditor(void (*Action)(void* Context), void* Context) {
    Steps().push_back({false, {}, Action, Context});
}

int DriverWindowCount(void) {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
               ? static_cast<int>(QApplication::topLevelWidgets().size())
               : 0;
}

int DriverPendingSteps(void) {
    return static_cast<int>(Steps().size());
}

int DriverRecordedCount(void) {
    return static_cast<int>(Recorded().size());
}

const char* DriverRecordedText(int Index) {
    if (Index < 0 || Index >= static_cast<int>(Recorded().size()))
        return "";
    return Recorded()[Index].Text.c_str();
}

unsigned long DriverRecordedOwner(int Index) {
    if (Index < 0 || Index >= static_cast<int>(Recorded().size()))
        return 0;
    return Recorded()[Index].Owner;
}

int DriverRecordedAboveHost(int Index) {
    if (Index < 0 || Index >= static_cast<int>(Recorded().size()))
        return 0;
    return Recorded()[Index].AboveHost;
}

unsigned long DriverShowHostWindow(void) {
    auto* window = new QWidget;
    HostWindow() = window;
    window->setWindowTitle(QStringLiteral("Host main window"));
    window->resize(320, 240);
    window->show();
    return static_cast<unsigned long>(window->winId());
}

int DriverDrawRectangle(const void* Pixels, int Width, int Height, int BytesPerLine, int Left, int Top,
                        int Right, int Bottom) {
    auto fail = [](const char* Why) {
        std::fprintf(stderr, "DriverDrawRectangle: %s\n", Why);
        return -1;
    };
    QMainWindow* editor = VisibleEditor();
    if (editor == nullptr)
        return fail("no editor window is shown");
    QAction* draw = nullptr;
    for (QAction* action : editor->findChildren<QAction*>())
        if (action->text() == QLatin1String("Draw rectangle"))
            draw = action;
    QWidget* canvas = CanvasOf(editor);
    if (draw == nullptr || canvas == nullptr)
        return fail("the editor has no \"Draw rectangle\" command or no canvas");
    const QImage image =
        QImage(static_cast<const uchar*>(Pixels), Width, Height, BytesPerLine, QImage::Format_BGR888)
            .convertToFormat(QImage::Format_RGB32);
    const std::optional<QPoint> origin =
        FindImage(canvas->grab().toImage().convertToFormat(QImage::Format_RGB32), image);
    if (!origin)
        return fail("the canvas does not show the image");

    draw->trigger();
    const QPoint from = *origin + QPoint(Left, Top);
    const QPoint to = *origin + QPoint(Right, Bottom);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step)
        MoveHeld(canvas, from + (to - from) * step / 4);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    return 0;
}

void DriverForget(void) {
    Steps().clear();
    Recorded().clear();
}

} // extern "C"
