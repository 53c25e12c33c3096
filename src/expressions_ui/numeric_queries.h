// Modal prompts for one number, laid out like the one-line input prompt but with a numeric field.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace markplate {

class TValueEdit;

// The prompt window: the label, the field and "OK" / "Cancel". "OK" with an invalid field shows why
// (as an error box) and keeps the window open.
class TNumberQueryForm : public QDialog {
    Q_OBJECT
public:
    TNumberQueryForm(const std::string& Caption, const std::string& Prompt, TValueEdit* Edit, int32_t Width,
                     QWidget* parent = nullptr);
    TValueEdit* Edit() const { return FEdit; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    QLabel* PromptLabel() const { return FLabel; }

    void accept() override;

private:
    TValueEdit* FEdit;
    QLabel* FLabel;
    QPushButton* FOk;
    QPushButton* FCancel;
};

bool IntegerQuery(const std::string& Caption, const std::string& Prompt, int32_t& Value, int32_t Min,
                  int32_t Max, int32_t Width = 180, int32_t SpinIncrement = 0,
                  std::function<void()> OnChangeValue = {});

bool FloatQuery(const std::string& Caption, const std::string& Prompt, long double& Value, long double Min,
                long double Max, int32_t Width = 180, long double SpinIncrement = 0);

} // namespace markplate
