#include "plugin/host_application.h"

#include "dialogs/error_handler.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace markplate {

namespace {

// The application this library created, if it did. It is deleted when the library is unloaded, or at
// process exit before the Qt globals it uses: exit handlers run in the reverse order of their
// registration, so its handler is registered again after every session (deleting is done only once).
QApplication* OwnedApplication = nullptr;

void DeleteOwnedApplication() {
    delete std::exchange(OwnedApplication, nullptr);
}

} // namespace

void RequireDisplay() {
    // Without a platform chosen or a display to reach, Qt would end the whole process.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool chosen = !platform.isEmpty();
    if (chosen && !platform.startsWith("xcb"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        (!chosen && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        return;
    throw EHostEnvironment("The editor cannot open a window: no display is set (DISPLAY is empty)");
}

QApplication& EnsureWidgetsApplication() {
    QCoreApplication* running = QCoreApplication::instance();
    if (running != nullptr && running->thread() != QThread::currentThread())
        throw EHostEnvironment("The editor must be opened on the thread of the host's Qt application");
    if (auto* application = qobject_cast<QApplication*>(running))
        return *application;
    if (running != nullptr)
        throw EHostEnvironment("The editor needs a Qt Widgets application, but the host runs a Qt "
                               "application without widgets");
    RequireDisplay();
    // Qt keeps references to the arguments for the application's whole life.
    static int argc = 1;
    static char name[] = "Markplate";
    static char* argv[] = {name, nullptr};
    OwnedApplication = new ReportingApplication(argc, argv);
    std::atexit(DeleteOwnedApplication);
    return *OwnedApplication;
}

void ReleaseOwnedApplicationBeforeQtAtExit() {
    if (OwnedApplication != nullptr)
        std::atexit(DeleteOwnedApplication);
}

bool WidgetsApplicationRuns() {
    const QCoreApplication* running = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(running) != nullptr &&
           running->thread() == QThread::currentThread();
}

HostWindowOwnership::HostWindowOwnership(uint32_t HostWindowId) {
    if (HostWindowId == 0)
        return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // Window ids of the host are X11 ids; elsewhere (Wayland) the editor's windows open on their own.
        std::fprintf(stderr,
                     "markplate: the host's window %u is an X11 window; on the %s platform it cannot own the "
                     "editor's windows, which open on their own\n",
                     HostWindowId, qPrintable(QGuiApplication::platformName()));
        return;
    }
    FHostWindow.reset(QWindow::fromWinId(static_cast<WId>(HostWindowId)));
    if (FHostWindow)
        QCoreApplication::instance()->installEventFilter(this);
}

HostWindowOwnership::~HostWindowOwnership() {
    if (FHostWindow && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

void HostWindowOwnership::Own(QWidget& Window) const {
    if (!FHostWindow || Window.windowType() != Qt::Window)
        return;
    const Qt::WindowFlags buttons = Window.windowFlags() & ~Qt::WindowType_Mask;
    Window.setWindowFlags(Qt::Dialog | buttons);
}

bool HostWindowOwnership::eventFilter(QObject* Watched, QEvent* Event) {
    // The show event comes before the window is mapped, so the window manager sees the owner at once.
    if (Event->type() == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (widget != nullptr && widget->isWindow()) {
            QWindow* window = widget->windowHandle();
            // Windows of the host itself (it may show its main window again) are left alone.
            if (window != nullptr && window->transientParent() == nullptr &&
                window->winId() != FHostWindow->winId())
                window->setTransientParent(FHostWindow.get());
        }
    }
    return QObject::eventFilter(Watched, Event);
}

} // namespace markplate
