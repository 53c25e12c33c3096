/*
 * Implements line edits that hold a number and keep it in step with their text. Typing goes
 * through TextChanged and EvaluateText to TakeText, which reads the text, updates the value, marks
 * the field valid or invalid and calls OnChangeValue. In the other direction SetValue formats the
 * value through Display, which holds off that evaluation. Spinning by key, wheel or button passes
 * through SpinFromEvent to SpinUp or SpinDown and ends in AfterSpin. TValueEdit holds this shared
 * behaviour, while the integer and float fields supply reading, limits and step rules.
 */
#include "expressions_ui/value_edit.h"

#include "expressions/evaluator.h"
#include "expressions/number_text.h"
#include "platform/codepage.h"
#include "platform/rounding.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace markplate {

// Routes the mouse wheel of a window to the list, track bar or spinning numeric field under the mouse,
// giving it the focus first. One router serves a window; fields install it when they are shown.
class WheelRouter : public QObject {
public:
    // The form owns the router, so it goes away with the window. It filters the whole application
    // because a wheel event is delivered to the widget under the mouse, not to the window.
    explicit WheelRouter(QWidget* form) : QObject(form), FForm(form) {
        setObjectName(Name());
        qApp->installEventFilter(this);
    }

    // The object name marks a window that already has its router. The new object needs no pointer
    // here, as the form is its parent.
    static void InstallOn(QWidget* form) {
        if (!form->findChild<QObject*>(Name(), Qt::FindDirectChildrenOnly))
            new WheelRouter(form);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != FForm)
            return false;
        QWidget* control = nullptr;
        // The event often arrives at an inner widget, such as the viewport of a list, so the
        // search climbs the parents up to the nearest control that can use the wheel.
        for (QWidget* w = widget; w && w != FForm; w = w->parentWidget()) {
            auto* edit = qobject_cast<TValueEdit*>(w);
            if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                (edit && edit->HasSpinButton())) {
                control = w;
                break;
            }
        }
        // A control that already has the focus handles the wheel itself. Returning false lets the
        // event take its normal course.
        if (!control || control->hasFocus() || FForm->focusWidget() == control || !control->isEnabled() ||
            !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        bool away = wheel->angleDelta().y() > 0;
        control->setFocus(Qt::MouseFocusReason);
        if (auto* slider = qobject_cast<QAbstractSlider*>(control))
            slider->triggerAction(away ? QAbstractSlider::SliderSingleStepAdd
                                       : QAbstractSlider::SliderSingleStepSub);
        else if (auto* edit = qobject_cast<TValueEdit*>(control))
            edit->SpinFromEvent(away, wheel->modifiers());
        // The event is consumed, so the control does not receive this turn a second time.
        return true;
    }

private:
    static QString Name() { return QStringLiteral("markplate_wheel_router"); }
    QWidget* FForm;
};

// As a child of a line edit the button would show the text cursor, so it sets the arrow. It
// refuses the focus so that a click leaves the caret in the field.
TSpinButton::TSpinButton(TValueEdit* edit) : QWidget(edit), FEdit(edit) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TSpinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // With an odd height the lower half takes the spare pixel: 21 splits into 10 and 11.
    int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        option.rect = halves[i];
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        option.rect = halves[i].adjusted(3, 2, -3, -2);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option,
                               &painter, this);
    }
}

void TSpinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FEdit->isEnabled())
        return;
    // Dividing by 2.0 keeps the exact middle: at height 21 a press at 10.4 spins up and one at
    // 10.5 spins down.
    FEdit->SpinFromEvent(event->position().y() < height() / 2.0, event->modifiers());
    event->accept();
}

// A wheel turn over the button spins its field, as over the field itself.
void TSpinButton::wheelEvent(QWheelEvent* event) {
    if (event->angleDelta().y() == 0 || !FEdit->isEnabled()) {
        event->ignore();
        return;
    }
    FEdit->SpinFromEvent(event->angleDelta().y() > 0, event->modifiers());
    event->accept();
}

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent) {
    // The signal comes for typed text and for setText alike; FDisplaying lets TextChanged tell
    // them apart.
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

void TValueEdit::SetAlignment(Qt::Alignment alignment) {
    FAlignment = alignment & Qt::AlignHorizontal_Mask;
    // -1 means the text is not in the overflow state, so UpdateAlignment measures it afresh.
    FOverflowLength = -1;
    setAlignment(FAlignment | Qt::AlignVCenter);
    UpdateAlignment();
}

// Takes effect at the next read; the present text is not evaluated again.
void TValueEdit::SetSimpleValue(bool simple) {
    FSimpleValue = simple;
}

void TValueEdit::SetInvalidTextColor(const QColor& color) {
    FInvalidTextColor = color;
    // Reapplies the current state so that a field already marked invalid changes colour at once.
    MarkValid(FIsValid);
}

void TValueEdit::SetFocusOnMouseWheel(bool on) {
    FFocusOnMouseWheel = on;
    // A field not yet visible leaves this to showEvent, by which time it sits in its window.
    if (on && isVisible())
        InstallWheelRouter();
}

QColor TValueEdit::TextColor() const {
    return palette().color(QPalette::Text);
}

// The normal colour comes from the application's palette, because the field's own one may still
// hold the invalid colour.
void TValueEdit::MarkValid(bool valid) {
    FIsValid = valid;
    QPalette colours = palette();
    colours.setColor(QPalette::Text,
                     valid ? QApplication::palette(this).color(QPalette::Text) : FInvalidTextColor);
    setPalette(colours);
}

// FDisplaying stops the formatted text from being read back, which could replace the value with
// its rounded display form and call OnChangeValue. The mark and alignment are updated explicitly
// because setText sends no signal when the text stays the same.
void TValueEdit::Display(const QString& text) {
    FDisplaying = true;
    setText(text);
    FDisplaying = false;
    MarkValid(true);
    UpdateAlignment();
}

void TValueEdit::TextChanged() {
    UpdateAlignment();
    if (!FDisplaying)
        EvaluateText();
}

// SetValue does not notify, so spinning does it here, also when the value already stood at its
// limit and did not move.
void TValueEdit::AfterSpin() {
    setCursorPosition(static_cast<int>(text().size()));
    if (OnChangeValue)
        OnChangeValue();
}

// FEventModifiers holds the modifiers of the event being handled; -1 means there is none, and the
// current keyboard state is asked instead.
bool TValueEdit::ShiftHeld() const {
    if (FEventModifiers >= 0)
        return (FEventModifiers & Qt::ShiftModifier) != 0;
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

void TValueEdit::SpinFromEvent(bool up, Qt::KeyboardModifiers modifiers) {
    FEventModifiers = static_cast<int>(modifiers.toInt());
    try {
        if (up)
            SpinUp();
        else
            SpinDown();
    } catch (...) {
        // OnChangeValue runs inside the spin and may throw; without this reset, later calls would
        // go on using the modifiers of a finished event.
        FEventModifiers = -1;
        throw;
    }
    FEventModifiers = -1;
}

TSymbolTable& TValueEdit::Table() const {
    return GlobalSymbolTable();
}

void TValueEdit::SetSpinButtonPresent(bool present) {
    if (present == HasSpinButton())
        return;
    if (present) {
        FSpinButton = new TSpinButton(this);
        // Reserves the button's width so that the text does not run underneath it.
        setTextMargins(0, 0, TSpinButton::ButtonWidth, 0);
        PlaceSpinButton();
        // A child added to a visible parent stays hidden until it is shown explicitly.
        FSpinButton->show();
        if (FFocusOnMouseWheel && isVisible())
            InstallWheelRouter();
    } else {
        delete FSpinButton;
        FSpinButton = nullptr;
        setTextMargins(0, 0, 0, 0);
    }
    UpdateAlignment();
}

// Keeps the button at the right edge inside the frame: with a height of 20 and a frame of 2 it
// starts at 2 and is 16 high.
void TValueEdit::PlaceSpinButton() {
    if (!FSpinButton)
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    FSpinButton->setGeometry(width() - frame - TSpinButton::ButtonWidth, frame, TSpinButton::ButtonWidth,
                             std::max(0, height() - 2 * frame));
}

// Applies to right-aligned fields with a spin button. Text too wide for the field switches to left
// alignment, and FOverflowLength remembers its length at that moment. If that happens at 12
// characters, the field stays left-aligned at 12 or more and returns to the right at 11, so the
// alignment does not flicker while typing.
void TValueEdit::UpdateAlignment() {
    if (!(FAlignment & Qt::AlignRight) || !FSpinButton)
        return;
    int length = static_cast<int>(text().size());
    if (FOverflowLength < 0) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRect area =
            style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
        const int innerMargin = 2; // the line edit keeps this much space on either side of its text
        if (fontMetrics().horizontalAdvance(text()) > area.width() - 2 * innerMargin) {
            int caret = cursorPosition();
            setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setCursorPosition(caret);
            FOverflowLength = length;
        }
    } else if (length < FOverflowLength) {
        int caret = cursorPosition();
        setAlignment(FAlignment | Qt::AlignVCenter);
        setCursorPosition(caret);
        FOverflowLength = -1;
    }
}

// window() is the top-level widget at the time of the call, so the field must already be in its
// final window.
void TValueEdit::InstallWheelRouter() {
    WheelRouter::InstallOn(window());
}

void TValueEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Left to the dialog, so that its default button acts.
        event->ignore();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Without a spin button the arrow keys keep their line edit behaviour.
        if (FSpinButton) {
            SpinFromEvent(event->key() == Qt::Key_Up, event->modifiers());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void TValueEdit::wheelEvent(QWheelEvent* event) {
    if (FSpinButton && event->angleDelta().y() != 0) {
        SpinFromEvent(event->angleDelta().y() > 0, event->modifiers());
        event->accept();
        return;
    }
    QLineEdit::wheelEvent(event);
}

void TValueEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A selection made before the focus arrived is left alone.
    if (AutoSelect && !hasSelectedText())
        selectAll();
}

void TValueEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Follows the base class call and precedes the alignment check; the button's position depends
    // on the new size.
    PlaceSpinButton();
    UpdateAlignment();
}

void TValueEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (FFocusOnMouseWheel)
        InstallWheelRouter();
}

namespace {

// Returns an empty string for text that is all blanks. For "  12 " the first kept index is 2 and
// the last is 3, giving a length of 2.
std::string TrimmedText(const QString& text) {
    std::string bytes = QStringToCp1252(text);
    size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return bytes.substr(first, bytes.find_last_not_of(" \t\r\n") - first + 1);
}

// A plain decimal integer with an optional sign.
std::optional<long double> ReadInteger(const std::string& text) {
    // Skips one sign. An empty text or a lone sign ends at the next check, so text[0] is known to
    // exist at the return.
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size())
        return std::nullopt;
    long double value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        // Adding up in long double lets a number far beyond 32 bits be read and then refused by
        // the range check, instead of wrapping round.
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

// Accepts a comma as decimal mark by turning the first one into a point. The sign is taken off and
// put back afterwards: "-2,5" is parsed as "2.5" and returned as -2.5.
std::optional<long double> ReadPlainNumber(std::string text) {
    size_t comma = text.find(',');
    if (comma != std::string::npos)
        text[comma] = '.';
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.erase(0, 1);
    auto value = ParseDecimal(text);
    if (!value)
        return std::nullopt;
    return negative ? -*value : *value;
}

// Allows for small errors in calculated results: 2.99995 counts as 3, while 2.999 is refused. NaN
// fails the comparison and so is not an integer.
bool NearInteger(long double value) {
    return std::fabs(value - RoundHalfEven(value)) <= 0.0001L;
}

int32_t Clamp32(long double value, int32_t min, int32_t max) {
    // Written as a negation so that NaN, for which every comparison is false, also yields min. The
    // cast below then sees a value within range, as converting one outside it would be undefined.
    if (!(value >= min))
        return min;
    if (value > max)
        return max;
    return static_cast<int32_t>(value);
}

} // namespace

// Leaves the text as typed in all cases. Unreadable text keeps the old value but still notifies.
// Out-of-range input moves the value to the nearer limit and marks the field invalid: with limits
// 1 and 10, typing 50 stores 10 and notifies, and extending it to 500 notifies no more because 10
// is already stored.
template <typename T> void TValueEdit::TakeText(T& value, T min, T max) {
    std::optional<long double> read;
    try {
        read = ReadText();
    } catch (const EExpressionError&) {
    }
    if (!read || std::isnan(*read)) {
        MarkValid(false);
    } else if (*read < min || *read > max) {
        MarkValid(false);
        T bound = *read < min ? min : max;
        if (bound == value)
            return;
        value = bound;
    } else {
        MarkValid(true);
        value = static_cast<T>(*read);
    }
    if (OnChangeValue)
        OnChangeValue();
}

// ReadText throws its own explanation if the text cannot be read. If it returns and the field is
// still marked invalid, the range is reported. Position 0 says that the error has no place in the
// text.
void TValueEdit::RaiseExplanation() const {
    ReadText();
    if (!IsValid())
        throw EExpressionError("Value not in allowed range: " + RangeText(), 0);
}

TIntegerEdit::TIntegerEdit(QWidget* parent) : TValueEdit(parent) {
    SetValue(0);
}

void TIntegerEdit::SetValue(int32_t value) {
    // The inner max keeps the bounds in order while the limits are set one at a time, since
    // std::clamp requires low not above high. With FMin 10 and FMax 5 the result is 10.
    FValue = std::clamp(value, FMin, std::max(FMin, FMax));
    Display(QString::number(FValue));
}

// The text is rewritten only if the value has to move.
void TIntegerEdit::SetMin(int32_t min) {
    FMin = min;
    if (FValue < FMin)
        SetValue(FMin);
}

void TIntegerEdit::SetMax(int32_t max) {
    FMax = max;
    if (FValue > FMax)
        SetValue(FMax);
}

// The sign selects the kind of step: positive adds and subtracts, negative multiplies and divides
// by its magnitude, and 0 removes the button.
void TIntegerEdit::SetSpinIncrement(int32_t increment) {
    FSpinIncrement = increment;
    SetSpinButtonPresent(increment != 0);
}

void TIntegerEdit::EvaluateText() {
    TakeText(FValue, FMin, FMax);
}

long double TIntegerEdit::ReadText() const {
    if (SimpleValue()) {
        if (auto read = ReadInteger(TrimmedText(text())))
            return *read;
    } else {
        long double value = Evaluate(QStringToCp1252(text()), &Table());
        // An expression may be typed as long as its result is whole: 6/2 is taken as 3, while 7/2
        // goes on to the error below.
        if (NearInteger(value))
            return RoundHalfEven(value);
    }
    throw EExpressionError("Value must be integer", 0);
}

std::string TIntegerEdit::RangeText() const {
    return "[" + std::to_string(FMin) + " - " + std::to_string(FMax) + "]";
}

// Takes a long double so that a step beyond the 32-bit range arrives intact and is clamped:
// 2147483647 + 1 becomes the upper limit.
void TIntegerEdit::SpinTo(long double value) {
    SetValue(Clamp32(value, FMin, std::max(FMin, FMax)));
    AfterSpin();
}

// With an increment of 3, 5 becomes 8; with -2 it becomes 10. The increment is widened before it
// is negated because the lowest 32-bit integer has no positive counterpart.
void TIntegerEdit::SpinUp() {
    long double value = FValue;
    SpinTo(FSpinIncrement >= 0 ? value + FSpinIncrement : value * -static_cast<long double>(FSpinIncrement));
}

void TIntegerEdit::SpinDown() {
    // With an increment of -2, 7 becomes 3 and -7 becomes -3. The division uses 64 bits for the
    // same reason as in SpinUp.
    if (FSpinIncrement >= 0)
        SpinTo(static_cast<long double>(FValue) - FSpinIncrement);
    else // integer division toward zero
        SpinTo(
            static_cast<long double>(static_cast<int64_t>(FValue) / -static_cast<int64_t>(FSpinIncrement)));
}

TFloatEdit::TFloatEdit(QWidget* parent) : TValueEdit(parent) {
    ShowValue();
}

// Formatting affects the text alone; FValue keeps its full precision.
void TFloatEdit::ShowValue() {
    Display(Cp1252ToQString(FormatFloat(FValue, FFormatString)));
}

void TFloatEdit::SetValue(long double value) {
    // Setting the value already held leaves a typed text such as 1/2 in place. An invalid field
    // goes on, so that its text is replaced and the mark cleared.
    if (value == FValue && IsValid())
        return;
    // std::clamp would let NaN through, so it is replaced first.
    if (std::isnan(value))
        value = FMin;
    FValue = std::clamp(value, FMin, std::max(FMin, FMax));
    ShowValue();
}

void TFloatEdit::SetMin(long double min) {
    FMin = min;
    if (FValue < FMin) {
        FValue = FMin;
        ShowValue();
    }
}

void TFloatEdit::SetMax(long double max) {
    FMax = max;
    if (FValue > FMax) {
        FValue = FMax;
        ShowValue();
    }
}

void TFloatEdit::SetSpinIncrement(long double increment) {
    FSpinIncrement = increment;
    SetSpinButtonPresent(increment != 0);
}

// Shows the value anew in the new format, which replaces whatever was typed and marks the field
// valid.
void TFloatEdit::SetFormatString(const std::string& format) {
    FFormatString = format;
    ShowValue();
}

void TFloatEdit::EvaluateText() {
    TakeText(FValue, FMin, FMax);
}

// Reads without checking the limits; TakeText and RaiseExplanation deal with those.
long double TFloatEdit::ReadText() const {
    if (!SimpleValue())
        return Evaluate(QStringToCp1252(text()), &Table());
    if (auto read = ReadPlainNumber(TrimmedText(text())))
        return *read;
    throw EExpressionError("Invalid number format", 0);
}

std::string TFloatEdit::RangeText() const {
    return "[" + FormatFloat(FMin, FFormatString) + " - " + FormatFloat(FMax, FFormatString) + "]";
}

void TFloatEdit::SpinTo(long double value) {
    // A NaN result leaves the value alone, though AfterSpin still notifies.
    if (!std::isnan(value))
        SetValue(std::clamp(value, FMin, std::max(FMin, FMax)));
    AfterSpin();
}

void TFloatEdit::SpinUp() {
    // Shift makes an additive step ten times finer: 0.5 becomes 0.05. A negative increment ignores
    // it and multiplies, so -2 turns 3 into 6.
    long double step = ShiftHeld() ? FSpinIncrement / 10 : FSpinIncrement;
    SpinTo(FSpinIncrement >= 0 ? FValue + step : FValue * -FSpinIncrement);
}

void TFloatEdit::SpinDown() {
    long double step = ShiftHeld() ? FSpinIncrement / 10 : FSpinIncrement;
    // The reverse of SpinUp: an increment of -2 turns 3 into 1.5, with no rounding as in the
    // integer field.
    SpinTo(FSpinIncrement >= 0 ? FValue - step : FValue / -FSpinIncrement);
}

} // namespace markplate
