// Qt inside a foreign host process: the application object the editor runs in, and the host's main window
// as the owner of the library's windows.
#pragma once

#include "platform/errors.h"

#include <QObject>

#include <cstdint>
#include <memory>

class QApplication;
class QWindow;

namespace markplate {

// The process cannot show the editor: it runs a Qt application without widgets, or there is no display.
// Reported on stderr, since no dialog can show it.
class EHostEnvironment : public Exception {
public:
    using Exception::Exception;
};

// Raises EHostEnvironment when no display is configured that Qt could open windows on (Qt would end the
// process instead of reporting it).
void RequireDisplay();

// The QApplication the editor runs in: the host's when it runs one; otherwise one this library creates
// and keeps until it is unloaded. Raises EHostEnvironment when the host runs a Qt application without
// widgets or on another thread, or when no display is configured to open windows on.
QApplication& EnsureWidgetsApplication();

// Called after every session: the application this library created (if it did) is deleted at process
// exit before the Qt globals the session set up, which it still uses.
void ReleaseOwnedApplicationBeforeQtAtExit();

// True when a QApplication runs in the process and this is its thread, so that dialogs can be shown.
bool WidgetsApplicationRuns();

// While it lives, every top-level window the library shows becomes transient for the host's main window:
// an X11 window id on the xcb platform. With the id 0, or on another platform, it does nothing.
class HostWindowOwnership : public QObject {
public:
    explicit HostWindowOwnership(uint32_t HostWindowId);
    ~HostWindowOwnership() override;
    HostWindowOwnership(const HostWindowOwnership&) = delete;
    HostWindowOwnership& operator=(const HostWindowOwnership&) = delete;

    // The host's window as a foreign Qt window, or null.
    QWindow* HostWindow() const { return FHostWindow.get(); }

    // Makes a plain top-level window (the editor) one that the window manager keeps with the host's
    // window: X11 names the owner (WM_TRANSIENT_FOR) of dialog windows only, so with a host window the
    // window becomes a dialog window, keeping its title bar buttons. Call before it is first shown.
    void Own(QWidget& Window) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<QWindow> FHostWindow;
};

} // namespace markplate
