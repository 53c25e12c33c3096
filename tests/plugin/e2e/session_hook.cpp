// A test hook preloaded into `markplate edit` (LD_PRELOAD) where no program can send input to its windows,
// as on a Wayland compositor without a seat: inside the process it plays what a person does, with the
// events Qt delivers from a keyboard and a mouse. It writes what it sees to $SESSION_HOOK_REPORT:
//   platform NAME                 the Qt platform the editor runs on
//   drawn                         a rectangle was drawn: "Draw rectangle", then a drag over the canvas
//   copied                        "Copy" was chosen with the drawn rectangle selected
//   pasted                        after $SESSION_HOOK_DIR/paste appeared, "Paste" was chosen
//   answered CAPTION              the question after closing was answered with its default button
// (closing the editor, the question "Apply changes to image?" gets "Standard").
// With SESSION_HOOK_CLIPBOARD unset, the copy and paste steps are left out.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

void Report(const QByteArray& Line) {
    QFile file(qEnvironmentVariable("SESSION_HOOK_REPORT"));
    if (file.open(QIODevice::Append))
        file.write(Line + "\n");
}

QWidget* EditorWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle().endsWith(" - Vector graphics editor"))
            return window;
    return nullptr;
}

QWidget* Canvas(QWidget* Window) {
    for (QWidget* child : Window->findChildren<QWidget*>())
        if (qstrcmp(child->metaObject()->className(), "markplate::TCanvasWidget") == 0 && child->isVisible())
            return child;
    return nullptr;
}

// Runs Step on the event loop every 200 ms until it says it is done.
void Poll(std::function<bool()> Step) {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Step] {
        if (Step())
            timer->deleteLater();
    });
    timer->start(200);
}

// Without a seat the window never becomes active, so its shortcuts do not fire: the command is chosen as
// from its menu.
bool Trigger(QWidget* Window, const QString& Caption) {
    for (QAction* action : Window->findChildren<QAction*>())
        if (action->text().remove('&') == Caption && action->isEnabled()) {
            action->trigger();
            return true;
        }
    Report("no enabled command " + Caption.toUtf8());
    return false;
}

// Closing asks its question in a loop of its own; queued, so that this poll returns and polls again.
void Close(QWidget* Window) {
    QMetaObject::invokeMethod(Window, &QWidget::close, Qt::QueuedConnection);
}

void Play() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    Report("platform " + QGuiApplication::platformName().toLatin1());
    const bool clipboard = !qEnvironmentVariableIsEmpty("SESSION_HOOK_CLIPBOARD");
    auto stage = std::make_shared<int>(0);
    Poll([stage, clipboard]() -> bool {
        QWidget* window = EditorWindow();
        // The editor itself is shown modally; a modal window over it is the question "Apply changes to
        // image?": its default button.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != window) {
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->isDefault()) {
                    Report("answered " + button->text().remove('&').toUtf8());
                    button->click();
                    break;
                }
            return false;
        }
        if (window == nullptr)
            return false;
        QWidget* canvas = Canvas(window);
        if (canvas == nullptr)
            return false;
        switch ((*stage)++) {
        case 0:
            window->activateWindow();
            return false;
        case 1: {
            Trigger(window, "Draw rectangle");
            QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(90, 90));
            for (int step = 1; step <= 6; ++step)
                QTest::mouseMove(canvas, QPoint(90 + 20 * step, 90 + 12 * step));
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(210, 162));
            Report("drawn");
            return false;
        }
        case 2:
            if (clipboard) {
                if (Trigger(window, "Copy"))
                    Report("copied");
            }
            return false;
        case 3:
            if (clipboard && !QFile::exists(qEnvironmentVariable("SESSION_HOOK_DIR") + "/paste")) {
                --*stage; // wait for the other program's copy
                return false;
            }
            if (clipboard) {
                if (Trigger(window, "Paste"))
                    Report("pasted");
            }
            return false;
        default:
            if (*stage == 5)
                Close(window);
            return false;
        }
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Play)
