// A dialog provider for tests: answers dialogs from a script and records what was asked.
#pragma once

#include "dialogs/dialog_provider.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace markplate {

// Raised by the scripted provider when a dialog opens that the script did not expect.
class EUnexpectedDialog : public Exception {
public:
    using Exception::Exception;
};

// Answers dialogs from a queue, in order, and records every request. A dialog with no answer queued (or an
// answer of another kind) raises EUnexpectedDialog instead of waiting.
class ScriptedDialogProvider : public DialogProvider {
public:
    struct Answer {
        enum class Kind { MessageBox, ChoiceBox, InputQuery, FileDialog } Of;
        int32_t Result = 0;              // message box value or choice number
        std::optional<std::string> Text; // typed text or chosen file; nothing = cancelled
    };

    void AnswerMessageBox(int32_t Result) { FAnswers.push_back({Answer::Kind::MessageBox, Result, {}}); }
    void AnswerChoiceBox(int32_t Choice) { FAnswers.push_back({Answer::Kind::ChoiceBox, Choice, {}}); }
    void AnswerInputQuery(std::optional<std::string> Text) {
        FAnswers.push_back({Answer::Kind::InputQuery, 0, std::move(Text)});
    }
    void AnswerFileDialog(std::optional<std::string> FileName) {
        FAnswers.push_back({Answer::Kind::FileDialog, 0, std::move(FileName)});
    }

    int32_t MessageBox(const MessageBoxRequest& Request) override {
        MessageBoxes.push_back(Request);
        return Take(Answer::Kind::MessageBox, "message box \"" + Request.Text + "\"").Result;
    }
    int32_t ChoiceBox(const ChoiceBoxRequest& Request) override {
        ChoiceBoxes.push_back(Request);
        return Take(Answer::Kind::ChoiceBox, "choice box \"" + Request.Text + "\"").Result;
    }
    std::optional<std::string> InputQuery(const InputQueryRequest& Request) override {
        InputQueries.push_back(Request);
        return Take(Answer::Kind::InputQuery, "input prompt \"" + Request.Caption + "\"").Text;
    }
    std::optional<std::string> FileDialog(const FileDialogRequest& Request) override {
        FileDialogs.push_back(Request);
        return Take(Answer::Kind::FileDialog, "file prompt for \"" + Request.FileName + "\"").Text;
    }

    std::vector<MessageBoxRequest> MessageBoxes;
    std::vector<ChoiceBoxRequest> ChoiceBoxes;
    std::vector<InputQueryRequest> InputQueries;
    std::vector<FileDialogRequest> FileDialogs;
    size_t PendingAnswers() const { return FAnswers.size(); }

private:
    Answer Take(Answer::Kind Kind, const std::string& What) {
        if (FAnswers.empty())
            throw EUnexpectedDialog("No answer scripted for the dialog: " + What);
        if (FAnswers.front().Of != Kind)
            throw EUnexpectedDialog("The script expected another kind of dialog than: " + What);
        Answer answer = FAnswers.front();
        FAnswers.pop_front();
        return answer;
    }
    std::deque<Answer> FAnswers;
};

} // namespace markplate
