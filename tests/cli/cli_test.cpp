#include "cli_test.h"

#include <QProcess>
#include <QStringList>

namespace markplate::testing {

CommandResult RunMarkplate(const std::vector<std::string>& arguments, const std::string& input) {
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.start(QStringLiteral(MARKPLATE_EXE), list);
    process.waitForStarted();
    if (!input.empty())
        process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CommandResult result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

} // namespace markplate::testing
