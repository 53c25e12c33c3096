/*
 * Starts the program under test as a child process, feeds it its whole input, waits for it to end
 * and hands back its exit status and both output streams. The overload that takes a string wraps
 * it in a RunSetup and calls the other, so the launch is written once.
 */
#include "cli_test.h"

#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

namespace markplate::testing {

CommandResult RunMarkplate(const std::vector<std::string>& arguments, const std::string& input) {
    RunSetup setup;
    setup.input = input;
    return RunMarkplate(arguments, setup);
}

CommandResult RunMarkplate(const std::vector<std::string>& arguments, const RunSetup& setup) {
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    if (!setup.outputFile.empty())
        process.setStandardOutputFile(QString::fromStdString(setup.outputFile));
    if (setup.fileSizeLimit != 0 || setup.memoryLimit != 0) {
        // Runs in the child between fork and exec; the limits carry over to the program.
        process.setChildProcessModifier([fileSize = setup.fileSizeLimit, memory = setup.memoryLimit] {
            if (fileSize != 0) {
                const struct rlimit limit = {fileSize, fileSize};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (memory != 0) {
                const struct rlimit limit = {memory, memory};
                setrlimit(RLIMIT_AS, &limit);
            }
        });
    }
    process.start(QStringLiteral(MARKPLATE_EXE), list);
    process.waitForStarted();
    if (!setup.input.empty())
        process.write(setup.input.data(), static_cast<qint64>(setup.input.size()));
    // A program that reads to the end of its input would wait on without this, since the pipe
    // stays open until it is closed here.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CommandResult result;
    // A crash, such as death by a signal, becomes -1, which keeps it apart from the 0 and 1 the
    // tests compare with.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

} // namespace markplate::testing
