/*
 * Last stop for exceptions that reach the event loop, and the place where settings problems become
 * visible. The application object catches whatever an event handler throws and hands it on as an
 * exception_ptr, which the helpers rethrow to learn its type. Silent errors are dropped, ordinary
 * ones get a plain message, and severe ones offer a choice to ignore, report or terminate. The
 * terminate action sits in one replaceable cell shared by the whole process.
 */
#include "dialogs/error_handler.h"

#include "dialogs/message_dialogs.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "settings/settings_file.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace markplate {

namespace {

// Returns a reference, so SetTerminateHandler replaces the very handler that the "Terminate
// application" choice runs.
TerminateHandler& TerminateCell() {
    static TerminateHandler handler = [] {
        // Settings and files are replaced atomically, so ending at once leaves nothing half-written.
        std::fflush(nullptr);
        // _Exit runs no destructors or atexit functions and need not flush stdio, hence the fflush
        // before it.
        std::_Exit(3);
    };
    return handler;
}

std::string Demangle(const char* name) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free must release it. When it fails, the
    // raw name is returned.
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                         &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

// The message and the type name of an error of any kind.
std::pair<std::string, std::string> Describe(const std::exception_ptr& error) {
    // Rethrowing is the way to look inside an exception_ptr; the pointer must not be null. typeid
    // on the reference gives the thrown class, not std::exception. For something like "throw 5"
    // there is no message, and the type has to come from the runtime while the handler is still
    // active.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {e.what(), Demangle(typeid(e).name())};
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return {"Unknown error", type ? Demangle(type->name()) : std::string("unknown")};
    }
}

bool IsSilent(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ShowLastResort() {
    // Written first, so that a trace remains even if the box below cannot be shown.
    std::fputs("Exception\n", stderr);
    try {
        // A message box needs a QApplication; with none, or with a plain QGuiApplication, the cast
        // gives null and the box is skipped.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Exception"));
    } catch (...) {
    }
}

} // namespace

std::string ErrorReportText(const std::string& Message) {
    std::string text = Message;
    // Adds a full stop when the last byte sorts above it: "disk full" gains one, while a message
    // ending in "." or "!" stays as it is. The casts make bytes from 128 up count as above.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string ErrorReportText(const std::exception_ptr& Error) {
    return ErrorReportText(Describe(Error).first);
}

bool IsSevereError(const std::exception_ptr& Error) {
    // Classes derived from those listed match too, but their bases do not: a plain
    // std::runtime_error is not severe, although std::overflow_error derives from it.
    try {
        std::rethrow_exception(Error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::out_of_range&) {
        return true;
    } catch (const std::overflow_error&) {
        return true;
    } catch (const std::underflow_error&) {
        return true;
    } catch (const std::range_error&) {
        return true;
    } catch (const std::domain_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string BugReportText(const std::exception_ptr& Error) {
    auto [message, type] = Describe(Error);
    std::string report = "Bug report\n\n";
    report += "Error: " + ErrorReportText(message) + "\n";
    report += "Error class: " + type + "\n";
    // The report is assembled in code page 1252, so Qt's strings are converted here and the caller
    // converts the whole text back for the clipboard.
    report += "Program: " + QStringToCp1252(QCoreApplication::applicationName()) + " " +
              QStringToCp1252(QCoreApplication::applicationVersion()) + "\n";
    report += "Module: Markplate\n";
    report += "Qt: " + std::string(qVersion()) + "\n";
    report += "System: " + QStringToCp1252(QSysInfo::prettyProductName()) + ", kernel " +
              QStringToCp1252(QSysInfo::kernelType()) + " " + QStringToCp1252(QSysInfo::kernelVersion()) +
              ", " + QStringToCp1252(QSysInfo::currentCpuArchitecture()) + "\n";
    return report;
}

void HandleApplicationException(const std::exception_ptr& Error) {
    // The null test must come first, because IsSilent rethrows the pointer.
    if (!Error || IsSilent(Error))
        return;
    try {
        std::string text = ErrorReportText(Error);
        if (!IsSevereError(Error)) {
            ShowMessageBox(text, mtError, mbOK);
            return;
        }
        // Choices count from 1, and the last argument makes button 1, Ignore, the cancel button.
        // Ignoring needs no branch below.
        int32_t choice =
            ShowChoiceBox(text, mtError, {"&Ignore", "Send bug report", "Terminate application"}, 1);
        if (choice == 2) {
            QGuiApplication::clipboard()->setText(Cp1252ToQString(BugReportText(Error)));
            ShowMessageBox(
                "A bug report has been put on the clipboard. Please paste it into a message to the "
                "maker of this program.",
                mtInformation, mbOK);
        } else if (choice == 3) {
            // An empty handler is allowed; the choice then does nothing and the program goes on.
            if (TerminateCell())
                TerminateCell()();
        }
    } catch (...) {
        // Showing the error can itself throw; ending here keeps that second exception from leaving
        // the function.
        ShowLastResort();
    }
}

TerminateHandler SetTerminateHandler(TerminateHandler Handler) {
    // Hands back the previous handler, so a caller can restore it later.
    return std::exchange(TerminateCell(), std::move(Handler));
}

// Exceptions must not travel through Qt's event loop, so they stop here; the event then counts as
// not handled.
bool ReportingApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

void InstallSettingsNotice() {
    SetSettingsProblemHandler([](const std::string& message) {
        // If the box cannot be shown, the warning goes to standard error instead of an exception
        // reaching the settings code.
        try {
            ShowMessageBox(message, mtWarning, mbOK);
        } catch (...) {
            std::fprintf(stderr, "markplate: warning: %s\n", message.c_str());
        }
    });
}

} // namespace markplate
