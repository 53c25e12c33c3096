/*
 * Asks for one number in a modal window. NumberQuery sets up a numeric field, hands it to
 * TNumberQueryForm and copies the field's value back after acceptance; the two public functions
 * pick the integer or the floating-point field. The form's accept blocks "OK" while the field is
 * invalid.
 */
#include "expressions_ui/numeric_queries.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "dialogs/message_forms.h"
#include "expressions/symbols.h"
#include "expressions_ui/value_edit.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <tuple>

namespace markplate {

TNumberQueryForm::TNumberQueryForm(const std::string& Caption, const std::string& Prompt, TValueEdit* Edit,
                                   int32_t Width, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), FEdit(Edit) {
    setWindowTitle(Cp1252ToQString(Caption));
    // The font must be set before the dialog units are measured, because all positions and sizes
    // below derive from them.
    setFont(MessageFont());
    DialogUnits units = MeasureDialogUnits(font());
    int clientWidth = DialogScale(Width, units.cx, 4);
    int margin = DialogScale(units.cx, 8, 4);

    FLabel = new QLabel(Cp1252ToQString(Prompt), this);
    FLabel->move(margin, DialogScale(units.cy, 8, 8));
    FLabel->adjustSize();

    // The form becomes the field's parent and so deletes it; the caller must not.
    FEdit->setParent(this);
    int editTop = FLabel->geometry().bottom() + 1 + DialogScale(units.cy, 3, 8);
    FEdit->setGeometry(margin, editTop, clientWidth - 2 * margin, FEdit->sizeHint().height());

    std::tie(FOk, FCancel) = AddPromptButtons(*this, units, clientWidth,
                                              FEdit->geometry().bottom() + 1 + DialogScale(units.cy, 9, 8));
    FEdit->setFocus();
    FEdit->selectAll();
}

// Reached from "OK" and from Enter, which the field leaves to the dialog.
void TNumberQueryForm::accept() {
    if (!FEdit->IsValid()) {
        // The explanation is raised as an error and reported like any unhandled one.
        RunReportingErrors([this] { FEdit->RaiseExplanation(); });
        // Asked again until the field is valid or the prompt is cancelled.
        FEdit->setFocus();
        return;
    }
    QDialog::accept();
}

namespace {
// Asks for a value in a new field of type Edit; Value becomes the field's when the prompt is accepted.
template <class Edit, class T>
bool NumberQuery(const std::string& Caption, const std::string& Prompt, T& Value, T Min, T Max, int32_t Width,
                 T SpinIncrement, std::function<void()> OnChangeValue) {
    auto* edit = new Edit;
    // The limits go in before the value because SetValue clamps: with limits 1 and 10, a Value of
    // 50 opens as 10.
    edit->SetMin(Min);
    edit->SetMax(Max);
    edit->SetValue(Value);
    edit->SetSpinIncrement(SpinIncrement);
    edit->OnChangeValue = std::move(OnChangeValue);
    TNumberQueryForm form(Caption, Prompt, edit, Width);
    // Cancelling leaves the caller's Value untouched, even if the field's own value changed
    // meanwhile.
    if (form.exec() != QDialog::Accepted)
        return false;
    // Read while form still exists, since the field is destroyed with it.
    Value = edit->Value();
    return true;
}
} // namespace

// A SpinIncrement of 0 gives a field without a spin button.
bool IntegerQuery(const std::string& Caption, const std::string& Prompt, int32_t& Value, int32_t Min,
                  int32_t Max, int32_t Width, int32_t SpinIncrement, std::function<void()> OnChangeValue) {
    return NumberQuery<TIntegerEdit>(Caption, Prompt, Value, Min, Max, Width, SpinIncrement,
                                     std::move(OnChangeValue));
}

bool FloatQuery(const std::string& Caption, const std::string& Prompt, long double& Value, long double Min,
                long double Max, int32_t Width, long double SpinIncrement) {
    return NumberQuery<TFloatEdit>(Caption, Prompt, Value, Min, Max, Width, SpinIncrement, {});
}

} // namespace markplate
