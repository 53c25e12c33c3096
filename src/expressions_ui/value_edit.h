// One-line numeric fields whose text is an expression evaluated on every change, with an optional
// spin button that also answers the arrow keys and the mouse wheel.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace markplate {

class TSymbolTable;
class TValueEdit;

// The two halves of the spin button: the upper one spins up, the lower one down.
class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(TValueEdit* edit);
    static constexpr int ButtonWidth = 15;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TValueEdit* FEdit;
};

class TValueEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TValueEdit(QWidget* parent = nullptr);

    // Left, right or centre; a right-aligned field with a spin button turns left-aligned while its text
    // does not fit.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);

    // Called whenever Value changes through typing or spinning, and when the text becomes invalid.
    std::function<void()> OnChangeValue;

    bool SimpleValue() const { return FSimpleValue; }
    void SetSimpleValue(bool simple);
    QColor InvalidTextColor() const { return FInvalidTextColor; }
    void SetInvalidTextColor(const QColor& color);
    bool FocusOnMouseWheel() const { return FFocusOnMouseWheel; }
    void SetFocusOnMouseWheel(bool on);
    bool AutoSelect = true;

    // True while the text shows a valid value.
    bool IsValid() const { return FIsValid; }
    QColor TextColor() const;
    bool HasSpinButton() const { return FSpinButton != nullptr; }
    TSpinButton* SpinButton() const { return FSpinButton; }

    virtual void SpinUp() = 0;
    virtual void SpinDown() = 0;

    // Why the current text is not a valid value: the reading's error or the allowed range. Raises
    // EExpressionError; returns when the text is valid.
    void RaiseExplanation() const;

protected:
    // Reads the text as a value into the field's own value.
    virtual void EvaluateText() = 0;
    // The text's value; raises EExpressionError saying why there is none.
    virtual long double ReadText() const = 0;
    // The allowed range as the explanation shows it.
    virtual std::string RangeText() const = 0;
    // Takes the text's value into value; one out of range moves value to the bound it passed and leaves
    // the text invalid.
    template <typename T> void TakeText(T& value, T min, T max);
    // Shows the text in the normal or the invalid colour and records whether it is valid.
    void MarkValid(bool valid);
    // Replaces the text without that counting as a change.
    void Display(const QString& text);
    void AfterSpin();
    // Shift counts from the event that caused the spin, else from the keyboard state.
    bool ShiftHeld() const;
    void SetSpinButtonPresent(bool present);
    TSymbolTable& Table() const;

    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void TextChanged();
    void UpdateAlignment();
    void PlaceSpinButton();
    void InstallWheelRouter();
    friend class TSpinButton;
    friend class WheelRouter;
    void SpinFromEvent(bool up, Qt::KeyboardModifiers modifiers);

    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FSimpleValue = false;
    QColor FInvalidTextColor = QColor(128, 0, 0);
    bool FFocusOnMouseWheel = true;
    bool FIsValid = true;
    bool FDisplaying = false;
    TSpinButton* FSpinButton = nullptr;
    int FEventModifiers = -1; // modifiers of the event that is spinning, -1 outside such an event
    int FOverflowLength = -1; // text length when the field switched to left alignment, -1 when it did not
};

class TIntegerEdit : public TValueEdit {
    Q_OBJECT
public:
    explicit TIntegerEdit(QWidget* parent = nullptr);

    int32_t Value() const { return FValue; }
    void SetValue(int32_t value);
    int32_t Min() const { return FMin; }
    void SetMin(int32_t min);
    int32_t Max() const { return FMax; }
    void SetMax(int32_t max);
    int32_t SpinIncrement() const { return FSpinIncrement; }
    void SetSpinIncrement(int32_t increment);

    void SpinUp() override;
    void SpinDown() override;

protected:
    void EvaluateText() override;
    // Not near an integer raises "Value must be integer".
    long double ReadText() const override;
    std::string RangeText() const override;

private:
    void SpinTo(long double value);

    int32_t FValue = 0, FMin = 0, FMax = 100, FSpinIncrement = 0;
};

class TFloatEdit : public TValueEdit {
    Q_OBJECT
public:
    explicit TFloatEdit(QWidget* parent = nullptr);

    long double Value() const { return FValue; }
    void SetValue(long double value);
    long double Min() const { return FMin; }
    void SetMin(long double min);
    long double Max() const { return FMax; }
    void SetMax(long double max);
    long double SpinIncrement() const { return FSpinIncrement; }
    void SetSpinIncrement(long double increment);
    const std::string& FormatString() const { return FFormatString; }
    void SetFormatString(const std::string& format);

    void SpinUp() override;
    void SpinDown() override;

protected:
    void EvaluateText() override;
    long double ReadText() const override;
    std::string RangeText() const override;

private:
    void ShowValue();
    void SpinTo(long double value);

    long double FValue = 0, FMin = 0, FMax = 100, FSpinIncrement = 0;
    std::string FFormatString = "0.##";
};

} // namespace markplate
