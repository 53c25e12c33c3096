// The "Properties" dialog: edits every property of one object, or the common properties of the selected
// objects of a list, through the numbered property interface only, and writes back just what the user
// changed.
#pragma once

#include "model/base_object.h"
#include "settings/designer_setup.h"

#include <QDialog>

#include <array>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace markplate {

class TBaseObjectList;
class TColorPanel;
class TFloatEdit;
class TIntegerEdit;
class TLinearBitmap;
class TValueEdit;

// What the dialog needs from the editor around it besides the object.
struct TPropertyEditContext {
    // The program that edits pictures (the "PictureEditor" setting); empty: the desktop's default
    // application for PNG files.
    std::string PictureEditor;
    // Where the export prompts start (the editor's last picture file name).
    std::string PictureFileName;
    // The screen resolution that gives a picture its natural size.
    double ScreenPixelsPerInch = 96;
    // How long the picture editor gets before the "Editing image..." question (less when it ends sooner).
    int EditStartPauseMs = 2000;
    // Offered by "Download" when the picture editor cannot be started; the editor fills it from its
    // settings. Empty: "Download" opens nothing.
    std::string DownloadAddress;
};

class TPropertyEditorForm : public QDialog {
    Q_OBJECT
public:
    // SelectionCount > 0: Object is the carrier of that many selected objects' common properties.
    TPropertyEditorForm(TBaseObject& Object, const TDesignerSetup& Setup, bool InGroup,
                        const TPropertyEditContext& Context, int SelectionCount = 0,
                        QWidget* Parent = nullptr);
    ~TPropertyEditorForm() override;

    // Ids the user changed (bits as in the property mask).
    TPropertyMask ChangedProps() const { return FChangedProps; }
    // Writes every changed property into Target in the fixed order and returns the ids written. Fields
    // whose text is not a valid value are not written.
    TPropertyMask ApplyChanges(TBaseObject& Target) const;
    // The rectangle Own becomes after the position fields: each edited field replaces its part, keeping
    // the width when the left edge moves and the height when the top edge moves.
    TRect MovedRect(const TRect& Own) const;

    QTabWidget* Tabs() const { return FTabs; }
    // The tab shown last by any dialog of this process (-1: none yet).
    static int RememberedTab();

protected:
    void showEvent(QShowEvent* Event) override;
    // OK with a shown field that does not evaluate or is out of range reports it and keeps the dialog.
    void accept() override;
    void done(int Result) override;

private:
    // Whether a field sits in a row the object has (hidden rows are not edited) and can be typed into.
    bool InShownRow(const QWidget* Field) const;
    QWidget* AddRow(QVBoxLayout* Tab, const QString& Caption, int Id, const QString& Name);
    void BuildGeneralTab(QVBoxLayout* Tab);
    void BuildStyleTab(QVBoxLayout* Tab);
    void Fill();
    void MarkChanged(int Id);
    // The field is valid and no longer shows the value it opened with.
    bool LengthEdited(const TFloatEdit* Edit) const;
    void Mark(TValueEdit* Edit, int Id);
    TFloatEdit* LengthEdit(QWidget* Row, const QString& Name, bool AllowNegative);
    void AnchorClicked(QCheckBox* Box);
    void UpdateLinkCaption();
    void ResetSize(bool Width);
    void EditPicture();
    void ExportPicture();
    void ExportMetafile();
    void SetColorKey();
    const TLinearBitmap* CurrentPicture() const;
    const TLinearBitmap* CurrentMask() const;

    TBaseObject& FObject;
    TBaseObject* FEditObject; // null while a selection is edited
    TDesignerSetup FEditSetup;
    TPropertyEditContext FContext;
    TPropertyMask FMask;
    bool FInGroup;
    TPropertyMask FChangedProps = 0;
    TFloatPointArray FEditLinkPoints;
    std::shared_ptr<TLinearBitmap> FPicture, FPictureMask;
    std::shared_ptr<TLinearBitmap> FEditedPicture, FEditedMask;
    TPictureRef FMetafileRef;
    TRect FOriginalRect;
    TPoint FOriginalStart, FOriginalEnd;
    // Values the length fields showed when the dialog opened: a field still showing it keeps the exact
    // length instead of its rounded display.
    std::map<const TFloatEdit*, long double> FShownLengths;

    QTabWidget* FTabs = nullptr;
    std::map<int, std::vector<QWidget*>> FRows;
    QLineEdit *FNameEdit = nullptr, *FTextEdit = nullptr;
    QComboBox *FTextXAlignBox = nullptr, *FTextYAlignBox = nullptr;
    TFloatEdit *FMarginEdit = nullptr, *FLeftEdit = nullptr, *FTopEdit = nullptr, *FWidthEdit = nullptr,
               *FHeightEdit = nullptr;
    QPushButton *FResetWidthButton = nullptr, *FResetHeightButton = nullptr;
    TFloatEdit *FLineStartXEdit = nullptr, *FLineStartYEdit = nullptr, *FLineEndXEdit = nullptr,
               *FLineEndYEdit = nullptr;
    TFloatEdit* FAngleEdit = nullptr;
    QLabel* FLinkPointsLabel = nullptr;
    QCheckBox* FInnerBoundsBox = nullptr;
    QLabel* FAnchorsCaption = nullptr;
    std::array<QCheckBox*, 6> FAnchorBoxes{};
    TFloatEdit* FLineWidthEdit = nullptr;
    QComboBox *FLineStartBox = nullptr, *FLineEndBox = nullptr, *FLineStyleBox = nullptr;
    TIntegerEdit *FLineStartEdit = nullptr, *FLineEndEdit = nullptr;
    TFloatEdit *FAlphaValueEdit = nullptr, *FCornerRadiusEdit = nullptr;
    TColorPanel *FLineColorPanel = nullptr, *FFillColorPanel = nullptr, *FGradientColorPanel = nullptr,
                *FTextColorPanel = nullptr;
    QPushButton* FDirectionButton = nullptr;
    QCheckBox* FHalftoneCheckBox = nullptr;
    QComboBox *FLayoutBox = nullptr, *FCurveTypeBox = nullptr;
};

// Runs the dialog on one object. True when OK was pressed and at least one property was changed (the
// caller then records an undo step and, for an object inside a group, recomputes the group's bounds).
bool EditProperties(QWidget* Parent, TBaseObject& Object, const TDesignerSetup& Setup, bool InGroup,
                    const TPropertyEditContext& Context = {});
// The same for the selected objects of List: one selected object is edited as above (not inside a
// group); several show their common properties, and each changed property is written to every selected
// object that has it. False with nothing selected.
bool EditSelectionProperties(QWidget* Parent, TBaseObjectList& List, const TDesignerSetup& Setup,
                             const TPropertyEditContext& Context = {});

} // namespace markplate
