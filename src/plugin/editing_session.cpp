#include "plugin/editing_session.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "dialogs/ui_session.h"
#include "objects/session.h"
#include "plugin/designer_form.h"
#include "plugin/host_application.h"
#include "plugin/host_link.h"
#include "raster/plugin_linear_bitmap.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

namespace markplate {

namespace {

// One session at a time.
std::atomic<bool> SessionRunning{false};

// The editor window of the session is the process-wide current editor window while it exists.
class CurrentEditorScope {
public:
    explicit CurrentEditorScope(TMainForm* Form) { SetCurrentEditorWindow(Form); }
    ~CurrentEditorScope() { SetCurrentEditorWindow(nullptr); }
    CurrentEditorScope(const CurrentEditorScope&) = delete;
    CurrentEditorScope& operator=(const CurrentEditorScope&) = delete;
};

// Marks the session as running unless another one runs already.
class SessionMark {
public:
    SessionMark() : FAcquired(!SessionRunning.exchange(true)) {}
    ~SessionMark() {
        if (FAcquired)
            SessionRunning = false;
    }
    SessionMark(const SessionMark&) = delete;
    SessionMark& operator=(const SessionMark&) = delete;
    bool Acquired() const { return FAcquired; }

private:
    bool FAcquired;
};

bool IsEnvironmentError(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const EHostEnvironment&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The error box where one can be shown; the text on stderr where the process cannot show windows.
void ReportSessionError(const std::exception_ptr& Error) noexcept {
    try {
        if (!IsEnvironmentError(Error) && WidgetsApplicationRuns()) {
            HandleApplicationException(Error);
            return;
        }
        std::fprintf(stderr, "Markplate: %s\n", ErrorReportText(Error).c_str());
    } catch (...) {
        std::fputs("Markplate: Exception\n", stderr);
    }
}

// Steps 4 to 9 of a session: the editor over the host's image, run modally.
int32_t EditImage(const TPluginImage& Image, TPluginCallback Callback, const HostWindowOwnership& Ownership) {
    if (Image.PixelFormat != HostFormatIndexed8 && Image.PixelFormat != HostFormatBgr24) {
        ShowMessageBox("Only 8 or 24 bit images supported", mtInformation, mbOK);
        return 1;
    }
    // The adapter comes first, so that a record that describes no usable image is refused before a window
    // opens; it outlives the window, which shows the image until it is destroyed.
    TPluginLinearBitmap hostBitmap(Image);
    std::unique_ptr<TDesignerForm> form = TMainForm::Create<TDesignerForm>(hostBitmap);
    Ownership.Own(*form);
    CurrentEditorScope current(form.get());
    form->SetImageName(LookUpImageName(Callback, Image.Pixels));
    return form->ShowModal() == mrOk ? 0 : 1;
}

} // namespace

int32_t ProcessImageSession(int32_t Action, TPluginImage* Image) noexcept {
    const SessionMark running;
    if (!running.Acquired()) {
        ReportSessionError(std::make_exception_ptr(
            Exception("The editor is already open over an image; close it before starting another session")));
        return 1;
    }
    int32_t result = 1;
    try {
        // The library's one setup of the object model and of its dialogs, for as long as the editor runs.
        const Session objects;
        const UiSession dialogs;
        const TPluginCallback callback = HostCallback();
        const uint32_t hostWindow = callback != nullptr ? AskHostMainWindow(callback) : 0;
        if (Action != PluginActionProcess)
            return 1;
        EnsureWidgetsApplication();
        // Owns the library's windows from here on, including the error box below.
        HostWindowOwnership ownership(hostWindow);
        try {
            if (callback == nullptr)
                throw Exception(
                    "The host has not registered the plug-in: RegisterPlugin was not called with a "
                    "callback");
            if (Image == nullptr)
                throw Exception("The host passed no image");
            result = EditImage(*Image, callback, ownership);
        } catch (...) {
            ReportSessionError(std::current_exception());
        }
    } catch (...) {
        ReportSessionError(std::current_exception());
    }
    ReleaseOwnedApplicationBeforeQtAtExit();
    return result;
}

} // namespace markplate
