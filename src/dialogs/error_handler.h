// The application-wide error handler: reports an error that no operation handled, with the message dialogs,
// and lets the user go on.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

namespace markplate {

// The error's message as the user sees it: "." is appended when the last character sorts after ".".
std::string ErrorReportText(const std::string& Message);
std::string ErrorReportText(const std::exception_ptr& Error);

// Errors that point at a fault of the program rather than at the user's data: memory exhaustion, an index
// out of range, integer or floating-point arithmetic errors.
bool IsSevereError(const std::exception_ptr& Error);

// The bug report put on the clipboard by "Send bug report": the message, the error's type, the program's
// version and the system it runs on.
std::string BugReportText(const std::exception_ptr& Error);

// Reports the error: severe errors with the choice "&Ignore", "Send bug report", "Terminate application";
// every other error with an error box. If reporting fails, "Exception" goes to the system's own box.
void HandleApplicationException(const std::exception_ptr& Error);

// Runs Action and reports any error it raises; for the bodies of user commands.
template <typename Action> void RunReportingErrors(Action&& Do) {
    try {
        Do();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

// How "Terminate application" ends the program (by default at once, with exit status 3). Returns the
// previous handler.
using TerminateHandler = std::function<void()>;
TerminateHandler SetTerminateHandler(TerminateHandler Handler);

// A QApplication that reports errors escaping event handlers instead of letting them end the program.
class ReportingApplication : public QApplication {
public:
    ReportingApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* Receiver, QEvent* Event) override;
};

// Lets the user know about a damaged settings file with a warning box instead of a line on stderr.
void InstallSettingsNotice();

} // namespace markplate
