/*
 * Builds a two-tab Qt dialog for an object's properties and writes back what the user changed. The
 * constructor creates the rows and Fill loads them from the object. From then on the widget
 * handlers set bits in FChangedProps and keep edited pictures, masks and link points in the form,
 * so the object stays as it was until ApplyChanges runs after the dialog is accepted. For a
 * multiple selection the form works on a carrier object, and the properties written to it are then
 * copied to the selected objects that support them, except that position is worked out again from
 * each object's own rectangle.
 */
#include "object_dialogs/property_editor_form.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "expressions_ui/value_edit.h"
#include "model/geometry.h"
#include "model/object_list.h"
#include "model/property_object.h"
#include "model/units.h"
#include "object_dialogs/link_point_editor.h"
#include "object_dialogs/property_color_panel.h"
#include "object_dialogs/property_pictures.h"
#include "objects/line_styles.h"
#include "objects/metafile_object.h"
#include "platform/codepage.h"
#include "platform/rounding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <numbers>

namespace markplate {

namespace {

// Shared by all instances of the form: done() stores the current tab and showEvent() reads it for
// the next dialog. It is -1 until a dialog has been closed, which makes showEvent() take the first
// tab.
int GRememberedTab = -1;

// The top bit of a gradient color carries its direction. Fill strips it before the color reaches
// the panel and ApplyChanges puts it back. Both compare with clNone first, so the "no color" value
// passes through untouched.
constexpr TColor kVerticalGradientBit = 0x80000000u;

// Horizontal alignment values and the items that show them.
struct TAlignItem {
    const char* Text;
    int32_t Value;
};
// Value is stored as the item's data and is what gets written, so the order here only decides the
// order on screen.
constexpr std::array<TAlignItem, 5> kFullAlignItems = {
    {{"Left", -1}, {"Center", 2}, {"Right", 1}, {"Block left", 0}, {"Block right", 3}}};
// Used when the mask has propLimitedXAlign. It has no entries for -1 and 1, which is why Fill
// converts those two before selecting an item.
constexpr std::array<TAlignItem, 3> kReducedAlignItems = {
    {{"Block left", 0}, {"Center", 2}, {"Block right", 3}}};

// Code travels as item data, like the alignment values. The first entry of the table is also what
// SelectByData shows for a code that is not listed.
struct TLayoutItem {
    const char* Text;
    int32_t Code;
};
constexpr std::array<TLayoutItem, 8> kLayoutItems = {{{"Side bars", 17},
                                                      {"Rounded 1", 33},
                                                      {"Rounded 2", 34},
                                                      {"Rounded 3", 35},
                                                      {"Slant right", 49},
                                                      {"Slant left", 50},
                                                      {"Odd rounded 1", 65},
                                                      {"Odd rounded 2", 81}}};

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

// The item whose data equals Value; the first item when none does.
void SelectByData(QComboBox* Box, int32_t Value) {
    const int index = Box->findData(Value);
    // The fallback affects the display only. setCurrentIndex does not emit activated, so the
    // property is not marked as changed and the object keeps its unlisted value unless the user
    // picks an item.
    Box->setCurrentIndex(index >= 0 ? index : 0);
}

// Row must already have a layout, because the edit is appended to it; AddRow provides one. Row is
// also the Qt parent and so owns the edit.
TFloatEdit* NewFloatEdit(QWidget* Row, const QString& Name, long double Min, long double Max,
                         long double Step, const std::string& Format) {
    auto* edit = new TFloatEdit(Row);
    edit->setObjectName(Name);
    edit->SetMin(Min);
    edit->SetMax(Max);
    edit->SetSpinIncrement(Step);
    edit->SetFormatString(Format);
    edit->setMinimumWidth(70);
    Row->layout()->addWidget(edit);
    return edit;
}

QPushButton* NewButton(QWidget* Row, const QString& Name, const QString& Text) {
    auto* button = new QPushButton(Text, Row);
    button->setObjectName(Name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // whichever one has the focus. Turning this off leaves Enter to the OK button.
    button->setAutoDefault(false);
    Row->layout()->addWidget(button);
    return button;
}

void AddLabel(QWidget* Row, const QString& Text) {
    Row->layout()->addWidget(new QLabel(Text, Row));
}

// A setup value at or above DisplayUnitCount falls back to unit 0, so that it can index the
// DisplayUnits table.
int UnitIndex(const TDesignerSetup& Setup) {
    return Setup.DisplayUnits < DisplayUnitCount ? Setup.DisplayUnits : 0;
}

// Gives null unless the value holds a non-empty picture reference that is a TLinearBitmap with
// data present. Other picture kinds, such as metafiles, therefore count as "no bitmap" for the
// callers.
std::shared_ptr<TLinearBitmap> PictureOf(const TPropertyValue& Value) {
    if (const auto* ref = std::get_if<TPictureRef>(&Value.Value()); ref && *ref)
        if (auto bitmap = std::dynamic_pointer_cast<TLinearBitmap>(*ref); bitmap && bitmap->Present())
            return bitmap;
    return nullptr;
}

} // namespace

int TPropertyEditorForm::RememberedTab() {
    return GRememberedTab;
}

// With a SelectionCount above zero, Object is a carrier for several objects, so FEditObject stays
// null and the link point editor gets no object to work with. The property mask is read once here
// and decides which rows are shown for the life of the form.
TPropertyEditorForm::TPropertyEditorForm(TBaseObject& Object, const TDesignerSetup& Setup, bool InGroup,
                                         const TPropertyEditContext& Context, int SelectionCount,
                                         QWidget* Parent)
    : QDialog(Parent), FObject(Object), FEditObject(SelectionCount > 0 ? nullptr : &Object),
      FEditSetup(Setup), FContext(Context), FMask(Object.GetPropertyMask()), FInGroup(InGroup) {
    setObjectName("PropertyEditorForm");
    setWindowTitle(SelectionCount > 0 ? QStringLiteral("Properties (%1 objects)").arg(SelectionCount)
                                      : QStringLiteral("Properties"));
    setMinimumSize(220, 100);

    auto* layout = new QVBoxLayout(this);
    FTabs = new QTabWidget(this);
    FTabs->setObjectName("PageControl");
    layout->addWidget(FTabs);
    for (const char* title : {"General", "Style"}) {
        auto* scroll = new QScrollArea;
        // Lets the page widget follow the width of the scroll area; otherwise it would stay at its
        // own size hint when the dialog is resized.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget;
        auto* rows = new QVBoxLayout(page);
        rows->setSpacing(2);
        scroll->setWidget(page);
        FTabs->addTab(scroll, QString::fromLatin1(title));
        // The first letter of the title selects the builder, so a renamed General tab must still
        // start with G.
        if (title[0] == 'G')
            BuildGeneralTab(rows);
        else
            BuildStyleTab(rows);
        // The trailing stretch takes up the spare height, which keeps the rows together at the top
        // of the page.
        rows->addStretch(1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // accept is virtual, so this connection ends up in the override below, which checks the fields
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Must come last: it writes to widgets of both tabs and then clears the change bits that
    // loading them may have set.
    Fill();
}

TPropertyEditorForm::~TPropertyEditorForm() = default;

// Creates the row even when the object lacks the property and merely hides it, so the widget
// pointers are valid for every object. Names passed in must end in "Row", since Fill and
// InShownRow find rows by that suffix. One Id can own several rows; propPosition has four.
QWidget* TPropertyEditorForm::AddRow(QVBoxLayout* Tab, const QString& Caption, int Id, const QString& Name) {
    auto* row = new QWidget;
    row->setObjectName(Name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 1, 2, 1);
    // The link points row passes an empty caption and has its text set later by UpdateLinkCaption.
    auto* caption = new QLabel(Caption.isEmpty() ? QString() : " " + Caption + ":", row);
    caption->setObjectName(Name + "Caption");
    caption->setMinimumWidth(150);
    layout->addWidget(caption);
    layout->addStretch(1);
    Tab->addWidget(row);
    FRows[Id].push_back(row);
    // hide() flags the row itself, and isHidden() reports that flag whichever tab is in front.
    // This is how a property the object lacks is told apart from one on a covered page.
    if (!HasProperty(FMask, Id))
        row->hide();
    return row;
}

// The limit is the largest 32-bit length divided by the unit's factor, so a value within range
// still fits int32_t after conversion. A factor of 1000, for example, would give a limit of
// 2147483.647 display units.
TFloatEdit* TPropertyEditorForm::LengthEdit(QWidget* Row, const QString& Name, bool AllowNegative) {
    const TDisplayUnit& unit = DisplayUnits[static_cast<size_t>(UnitIndex(FEditSetup))];
    const long double limit = 2147483647.0L / unit.Factor;
    return NewFloatEdit(Row, Name, AllowNegative ? -limit : 0, limit, 1, unit.Format);
}

void TPropertyEditorForm::BuildGeneralTab(QVBoxLayout* Tab) {
    const QString unitLabel =
        QString::fromStdString(DisplayUnits[static_cast<size_t>(UnitIndex(FEditSetup))].ShortName);

    QWidget* row = AddRow(Tab, "Name", propName, "NameRow");
    FNameEdit = new QLineEdit(row);
    FNameEdit->setObjectName("NameEdit");
    row->layout()->addWidget(FNameEdit);
    // textEdited fires for typing but not for setText, so loading the name does not count as a
    // change.
    connect(FNameEdit, &QLineEdit::textEdited, this, [this] { MarkChanged(propName); });

    row = AddRow(Tab, "Text", propText, "TextRow");
    FTextEdit = new QLineEdit(row);
    FTextEdit->setObjectName("TextEdit");
    FTextEdit->setMinimumWidth(200);
    row->layout()->addWidget(FTextEdit);
    connect(FTextEdit, &QLineEdit::textEdited, this, [this] { MarkChanged(propText); });

    row = AddRow(Tab, "Horizontal text alignment", propTextXAlign, "TextXAlignRow");
    FTextXAlignBox = new QComboBox(row);
    FTextXAlignBox->setObjectName("TextXAlignBox");
    // The choice of list must match the test in Fill, which maps left and right to the block
    // values under the same property bit.
    if (HasProperty(FMask, propLimitedXAlign))
        for (const TAlignItem& item : kReducedAlignItems)
            FTextXAlignBox->addItem(item.Text, item.Value);
    else
        for (const TAlignItem& item : kFullAlignItems)
            FTextXAlignBox->addItem(item.Text, item.Value);
    row->layout()->addWidget(FTextXAlignBox);
    // activated is emitted for the user's choice only, even when the same item is picked again.
    // The property is then marked and rewritten with an equal value.
    connect(FTextXAlignBox, &QComboBox::activated, this, [this] { MarkChanged(propTextXAlign); });

    row = AddRow(Tab, "Vertical text alignment", propTextYAlign, "TextYAlignRow");
    FTextYAlignBox = new QComboBox(row);
    FTextYAlignBox->setObjectName("TextYAlignBox");
    // The position in the list is the stored alignment plus one: -1 is top, 0 center and 1 bottom.
    // The order must not change.
    FTextYAlignBox->addItems({"Top", "Center", "Bottom"});
    row->layout()->addWidget(FTextYAlignBox);
    connect(FTextYAlignBox, &QComboBox::activated, this, [this] { MarkChanged(propTextYAlign); });

    row = AddRow(Tab, "Text margin", propTextMargin, "MarginRow");
    FMarginEdit = NewFloatEdit(row, "MarginEdit", 0, 1e7L, 8, "0.##");
    AddLabel(row, QString::fromUtf8("\u00BC points"));
    Mark(FMarginEdit, propTextMargin);

    row = AddRow(Tab, "Left", propPosition, "LeftRow");
    // Left and top may be negative, while width and height below are limited to zero and up.
    FLeftEdit = LengthEdit(row, "LeftEdit", true);
    FLeftEdit->setToolTip("Distance from top left corner");
    AddLabel(row, unitLabel);
    row = AddRow(Tab, "Top", propPosition, "TopRow");
    FTopEdit = LengthEdit(row, "TopEdit", true);
    FTopEdit->setToolTip("Distance from top left corner");
    AddLabel(row, unitLabel);
    row = AddRow(Tab, "Width", propPosition, "WidthRow");
    FWidthEdit = LengthEdit(row, "WidthEdit", false);
    AddLabel(row, unitLabel);
    FResetWidthButton = NewButton(row, "ResetWidthButton", "Reset");
    FResetWidthButton->setToolTip("Reset");
    connect(FResetWidthButton, &QPushButton::clicked, this, [this] { ResetSize(true); });
    row = AddRow(Tab, "Height", propPosition, "HeightRow");
    FHeightEdit = LengthEdit(row, "HeightEdit", false);
    AddLabel(row, unitLabel);
    FResetHeightButton = NewButton(row, "ResetHeightButton", "Reset");
    FResetHeightButton->setToolTip("Reset");
    connect(FResetHeightButton, &QPushButton::clicked, this, [this] { ResetSize(false); });
    // The four edits share one property bit, so the bit only says that something about the
    // position changed. LengthEdited finds out which fields it was.
    for (TFloatEdit* edit : {FLeftEdit, FTopEdit, FWidthEdit, FHeightEdit})
        Mark(edit, propPosition);

    row = AddRow(Tab, "Start point", propStartPoint, "StartPointRow");
    // Both coordinates sit in one row because they form a single point property. ApplyChanges
    // needs both to be valid before it writes the point.
    FLineStartXEdit = LengthEdit(row, "LineStartXEdit", true);
    FLineStartXEdit->setToolTip("x");
    FLineStartYEdit = LengthEdit(row, "LineStartYEdit", true);
    FLineStartYEdit->setToolTip("y");
    AddLabel(row, unitLabel);
    Mark(FLineStartXEdit, propStartPoint);
    Mark(FLineStartYEdit, propStartPoint);
    row = AddRow(Tab, "End point", propEndPoint, "EndPointRow");
    FLineEndXEdit = LengthEdit(row, "LineEndXEdit", true);
    FLineEndXEdit->setToolTip("x");
    FLineEndYEdit = LengthEdit(row, "LineEndYEdit", true);
    FLineEndYEdit->setToolTip("y");
    AddLabel(row, unitLabel);
    Mark(FLineEndXEdit, propEndPoint);
    Mark(FLineEndYEdit, propEndPoint);

    row = AddRow(Tab, "Rotation angle", propAngle, "AngleRow");
    row->setToolTip("Text and metafile rotation");
    FAngleEdit = NewFloatEdit(row, "AngleEdit", -1000, 1000, 90, "0.##");
    AddLabel(row, QString::fromUtf8("\u00B0"));
    Mark(FAngleEdit, propAngle);

    row = AddRow(Tab, "Bitmap", propBitmap, "BitmapRow");
    connect(NewButton(row, "EditBitmapButton", "Edit"), &QPushButton::clicked, this,
            [this] { EditPicture(); });
    connect(NewButton(row, "ExportBitmapButton", "Export"), &QPushButton::clicked, this,
            [this] { ExportPicture(); });

    row = AddRow(Tab, "Metafile", propMetafile, "MetafileRow");
    connect(NewButton(row, "ExportMetafileButton", "Export"), &QPushButton::clicked, this,
            [this] { ExportMetafile(); });

    row = AddRow(Tab, QString(), propLinkPoints, "LinkPointsRow");
    // AddRow gives the caption label the row name plus "Caption", which is the name looked up
    // here. The label is kept so that it can show the current number of points.
    FLinkPointsLabel = row->findChild<QLabel*>("LinkPointsRowCaption");
    connect(NewButton(row, "EditLinksButton", "Edit"), &QPushButton::clicked, this, [this] {
        RunReportingErrors([this] {
            // The editor works on a copy. If it is cancelled or throws, FEditLinkPoints is
            // unchanged and the property is not marked.
            TFloatPointArray points = FEditLinkPoints;
            if (!EditLinkPoints(this, points, FEditObject))
                return;
            FEditLinkPoints = std::move(points);
            MarkChanged(propLinkPoints);
            UpdateLinkCaption();
        });
    });
    connect(NewButton(row, "ClearLinksButton", "Clear"), &QPushButton::clicked, this, [this] {
        FEditLinkPoints.clear();
        MarkChanged(propLinkPoints);
        UpdateLinkCaption();
    });

    row = AddRow(Tab, "Link positions", propInnerBounds, "InnerBoundsRow");
    FInnerBoundsBox = new QCheckBox("Inner bounds", row);
    FInnerBoundsBox->setObjectName("InnerBoundsBox");
    row->layout()->addWidget(FInnerBoundsBox);
    connect(FInnerBoundsBox, &QCheckBox::clicked, this, [this] { MarkChanged(propInnerBounds); });

    row = AddRow(Tab, "Anchors", propAnchors, "AnchorsRow");
    row->setToolTip("Anchors used when resizing group");
    FAnchorsCaption = row->findChild<QLabel*>("AnchorsRowCaption");
    // The order of the names is the bit order of the anchors value: left is bit 0, then right,
    // top, bottom, horizontal scaling and vertical scaling at bit 5. The four side anchors must
    // stay in front, because Fill and AnchorClicked split the array at index 4.
    const std::array<const char*, 6> names = {"LeftAnchorBox",   "RightAnchorBox",     "TopAnchorBox",
                                              "BottomAnchorBox", "HorzScaleAnchorBox", "VertScaleAnchorBox"};
    const std::array<const char*, 6> arrows = {"\u2190", "\u2192", "\u2191", "\u2193", "\u2194", "\u2195"};
    for (size_t i = 0; i < names.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(arrows[i]), row);
        box->setObjectName(names[i]);
        row->layout()->addWidget(box);
        FAnchorBoxes[i] = box;
        // clicked is not emitted by setChecked, so the handler can clear other boxes without being
        // called again for them.
        connect(box, &QCheckBox::clicked, this, [this, box] { AnchorClicked(box); });
    }
    FAnchorBoxes[4]->setToolTip("Horizontal scaling");
    FAnchorBoxes[5]->setToolTip("Vertical scaling");
}

void TPropertyEditorForm::BuildStyleTab(QVBoxLayout* Tab) {
    const QString unitLabel =
        QString::fromStdString(DisplayUnits[static_cast<size_t>(UnitIndex(FEditSetup))].ShortName);

    QWidget* row = AddRow(Tab, "Line width", propLineWidth, "LineWidthRow");
    FLineWidthEdit = NewFloatEdit(row, "LineWidthEdit", 0, 100, 1, "0.##");
    AddLabel(row, QString::fromUtf8("\u00BC points"));
    Mark(FLineWidthEdit, propLineWidth);

    // Builds one line end row and returns its two controls through the reference parameters, which
    // are bound to form members. The handlers capture id by value because they outlive this call.
    auto lineEndRow = [&](const QString& caption, int id, const QString& rowName, const QString& boxName,
                          const QString& editName, QComboBox*& box, TIntegerEdit*& edit) {
        QWidget* endRow = AddRow(Tab, caption, id, rowName);
        box = new QComboBox(endRow);
        box->setObjectName(boxName);
        for (const TLineEndStyle& style : LineEndStyles)
            box->addItem(QString::fromStdString(style.Name), int32_t{style.Code});
        endRow->layout()->addWidget(box);
        edit = new TIntegerEdit(endRow);
        edit->setObjectName(editName);
        // The size is later cast to uint8_t and packed with the style code, so the range must stay
        // within 1 to 255.
        edit->SetMin(1);
        edit->SetMax(255);
        edit->SetSpinIncrement(1);
        // This size remains on show when the object has no line end, since Fill then leaves the
        // field alone. It is the size used if the user goes on to pick a style.
        edit->SetValue(2);
        endRow->layout()->addWidget(edit);
        connect(box, &QComboBox::activated, this, [this, id] { MarkChanged(id); });
        Mark(edit, id);
    };
    lineEndRow("Line start", propLineStart, "LineStartRow", "LineStartBox", "LineStartEdit", FLineStartBox,
               FLineStartEdit);
    lineEndRow("Line end", propLineEnd, "LineEndRow", "LineEndBox", "LineEndEdit", FLineEndBox, FLineEndEdit);

    row = AddRow(Tab, "Line style", propLineStyle, "LineStyleRow");
    FLineStyleBox = new QComboBox(row);
    FLineStyleBox->setObjectName("LineStyleBox");
    FLineStyleBox->setMaxVisibleItems(15);
    for (const TLineDashStyle& style : LineDashStyles)
        FLineStyleBox->addItem(Cp1252ToQString(style.Text), int32_t{style.Code});
    row->layout()->addWidget(FLineStyleBox);
    connect(FLineStyleBox, &QComboBox::activated, this, [this] { MarkChanged(propLineStyle); });

    row = AddRow(Tab, "Opacity", propAlpha, "AlphaRow");
    FAlphaValueEdit = NewFloatEdit(row, "AlphaValueEdit", 0, 100, 10, "0");
    AddLabel(row, "%");
    Mark(FAlphaValueEdit, propAlpha);

    row = AddRow(Tab, "Corner radius", propCornerRadius, "CornerRadiusRow");
    row->setToolTip("Radius of corner arc");
    FCornerRadiusEdit = LengthEdit(row, "CornerRadiusEdit", false);
    // Replaces the step of 1 that LengthEdit sets, which is too coarse for a corner radius.
    FCornerRadiusEdit->SetSpinIncrement(0.1L);
    AddLabel(row, unitLabel);
    Mark(FCornerRadiusEdit, propCornerRadius);

    // Creates a color panel whose changes mark the given property. An empty clearName leaves out
    // the Clear button, as for the text color, so that clNone is not offered there by a button.
    auto colorRow = [&](const QString& caption, int id, const QString& rowName, const QString& panelName,
                        const QString& clearName) {
        QWidget* colourRow = AddRow(Tab, caption, id, rowName);
        auto* panel = new TColorPanel(colourRow);
        panel->setObjectName(panelName);
        colourRow->layout()->addWidget(panel);
        panel->OnChange = [this, id] { MarkChanged(id); };
        if (!clearName.isEmpty())
            connect(NewButton(colourRow, clearName, "Clear"), &QPushButton::clicked, this, [this, panel, id] {
                // Clearing is an ordinary edit to clNone: the panel shows it, and ApplyChanges
                // later reads it back from the panel.
                panel->ShowColor(clNone);
                MarkChanged(id);
            });
        return panel;
    };
    FLineColorPanel = colorRow("Line color", propLineColor, "LineColorRow", "LineColorPanel", "Button1");
    FFillColorPanel = colorRow("Fill color", propFillColor, "FillColorRow", "FillColorPanel", "Button2");
    FGradientColorPanel =
        colorRow("Gradient color", propGradientColor, "GradientColorRow", "GradientColorPanel", "Button3");
    // Appended to the row that colorRow has just added, which is why back() finds it. The caption
    // is the only record of the direction: "|" means vertical, and ApplyChanges compares against
    // that text.
    FDirectionButton = NewButton(FRows[propGradientColor].back(), "DirectionButton", "-");
    connect(FDirectionButton, &QPushButton::clicked, this, [this] {
        FDirectionButton->setText(FDirectionButton->text() == "|" ? "-" : "|");
        MarkChanged(propGradientColor);
    });
    FTextColorPanel = colorRow("Text color", propTextColor, "TextColorRow", "TextColorPanel", QString());

    row = AddRow(Tab, "Transparent color key", propMask, "ColorKeyRow");
    // A color key needs a bitmap to work on, so this row requires propBitmap as well as the
    // propMask that AddRow has already checked.
    if (!HasProperty(FMask, propBitmap))
        row->hide();
    connect(NewButton(row, "ColorKeyButton", "Set"), &QPushButton::clicked, this, [this] { SetColorKey(); });
    connect(NewButton(row, "ClearColorKeyButton", "Clear"), &QPushButton::clicked, this, [this] {
        // An empty FEditedMask together with the propMask bit means "remove the mask". Without the
        // bit, CurrentMask would go on returning the object's original mask.
        FEditedMask.reset();
        MarkChanged(propMask);
    });

    row = AddRow(Tab, "Bitmap scaling", propHalftone, "HalftoneRow");
    FHalftoneCheckBox = new QCheckBox("Halftone", row);
    FHalftoneCheckBox->setObjectName("HalftoneCheckBox");
    FHalftoneCheckBox->setToolTip("Bilinear interpolation stretch (not supported with transparency)");
    row->layout()->addWidget(FHalftoneCheckBox);
    connect(FHalftoneCheckBox, &QCheckBox::clicked, this, [this] { MarkChanged(propHalftone); });

    row = AddRow(Tab, "Layout", propLayout, "LayoutRow");
    FLayoutBox = new QComboBox(row);
    FLayoutBox->setObjectName("LayoutBox");
    for (const TLayoutItem& item : kLayoutItems)
        FLayoutBox->addItem(item.Text, item.Code);
    row->layout()->addWidget(FLayoutBox);
    connect(FLayoutBox, &QComboBox::activated, this, [this] { MarkChanged(propLayout); });

    row = AddRow(Tab, "Curve type", propCurveType, "CurveTypeRow");
    FCurveTypeBox = new QComboBox(row);
    FCurveTypeBox->setObjectName("CurveTypeBox");
    // The list index is stored directly as the curve type, so the order is fixed and a new type
    // can only be appended, along with the upper clamp limit in Fill.
    FCurveTypeBox->addItems({"Catmull-Rom", "Legacy", QString::fromUtf8("B\u00E9zier"), "Line segments"});
    row->layout()->addWidget(FCurveTypeBox);
    connect(FCurveTypeBox, &QComboBox::activated, this, [this] { MarkChanged(propCurveType); });
}

// Loads only the properties in the mask; other widgets keep their initial state inside hidden
// rows. It also keeps the original rectangle and points, so that ApplyChanges can start from exact
// lengths rather than from the displayed ones.
void TPropertyEditorForm::Fill() {
    const int unit = UnitIndex(FEditSetup);
    auto has = [this](int id) { return HasProperty(FMask, id); };
    auto showLength = [&](TFloatEdit* edit, int32_t length) {
        edit->SetValue(LengthToDisplay(length, unit));
        // Stores the value read back from the edit rather than the converted length, so that later
        // comparisons are between two values of the same control.
        FShownLengths[edit] = edit->Value();
    };

    if (has(propName))
        FNameEdit->setText(Cp1252ToQString(FObject.GetProperty(propName).AsString()));
    if (has(propText))
        FTextEdit->setText(Cp1252ToQString(FObject.GetProperty(propText).AsString()));
    if (has(propTextXAlign)) {
        int32_t align = FObject.GetProperty(propTextXAlign).AsInt();
        // The reduced list shows left as block left and right as block right.
        if (has(propLimitedXAlign) && (align == -1 || align == 1))
            align = align == -1 ? 0 : 3;
        SelectByData(FTextXAlignBox, align);
    }
    // Maps -1, 0 and 1 to the indexes 0, 1 and 2. Anything outside is clamped: a stored 5 becomes
    // 6 and then 2, the last item.
    if (has(propTextYAlign))
        FTextYAlignBox->setCurrentIndex(std::clamp(FObject.GetProperty(propTextYAlign).AsInt() + 1, 0, 2));
    if (has(propTextMargin))
        FMarginEdit->SetValue(LengthToQuarterPoints(FObject.GetProperty(propTextMargin).AsInt()));
    if (has(propPosition)) {
        FOriginalRect = FObject.GetProperty(propPosition).AsRect();
        showLength(FLeftEdit, FOriginalRect.Left);
        showLength(FTopEdit, FOriginalRect.Top);
        showLength(FWidthEdit, FOriginalRect.Right - FOriginalRect.Left);
        showLength(FHeightEdit, FOriginalRect.Bottom - FOriginalRect.Top);
    }
    if (has(propStartPoint)) {
        FOriginalStart = FObject.GetProperty(propStartPoint).AsPoint();
        showLength(FLineStartXEdit, FOriginalStart.X);
        showLength(FLineStartYEdit, FOriginalStart.Y);
    }
    if (has(propEndPoint)) {
        FOriginalEnd = FObject.GetProperty(propEndPoint).AsPoint();
        showLength(FLineEndXEdit, FOriginalEnd.X);
        showLength(FLineEndYEdit, FOriginalEnd.Y);
    }
    // The object holds radians with the opposite sign to the dialog, so -pi/2 is shown as 90.
    // FloatMod removes whole turns, and ApplyChanges does the reverse conversion.
    if (has(propAngle))
        FAngleEdit->SetValue(FloatMod(-FObject.GetProperty(propAngle).AsFloat() / kRadiansPerDegree, 360));
    if (has(propLinkPoints)) {
        FEditLinkPoints = FObject.GetProperty(propLinkPoints).AsFloatPoints();
        UpdateLinkCaption();
    }
    if (has(propInnerBounds))
        FInnerBoundsBox->setChecked(FObject.GetProperty(propInnerBounds).AsBool());
    if (has(propAnchors)) {
        const int32_t anchors = FObject.GetProperty(propAnchors).AsInt();
        // Box number and bit number are the same, so a value of 5 (bits 0 and 2) ticks the left
        // and top anchors.
        for (size_t bit = 0; bit < FAnchorBoxes.size(); ++bit)
            FAnchorBoxes[bit]->setChecked((anchors >> bit) & 1);
        // Side anchors are only greyed out here. Their ticks stay as loaded and are still read
        // when the anchors are written.
        if (has(propNoSideAnchors))
            for (size_t bit = 0; bit < 4; ++bit)
                FAnchorBoxes[bit]->setEnabled(false);
        // Anchors matter when a group is resized, so outside a group the caption is greyed as a
        // hint. The boxes themselves are not disabled by this.
        if (!FInGroup)
            FAnchorsCaption->setEnabled(false);
    }
    if (has(propLineWidth))
        FLineWidthEdit->SetValue(LengthToQuarterPoints(FObject.GetProperty(propLineWidth).AsInt()));
    for (auto [id, box, edit] : {std::tuple{propLineStart, FLineStartBox, FLineStartEdit},
                                 std::tuple{propLineEnd, FLineEndBox, FLineEndEdit}}) {
        if (!has(id))
            continue;
        const int32_t value = FObject.GetProperty(id).AsInt();
        SelectByData(box, LineEndCode(value));
        // A stored size of 0 is raised to 1 to suit the field's minimum. Without a line end there
        // is no size to show, and the field keeps its preset.
        if (LineEndCode(value) != leNone)
            edit->SetValue(std::max<int32_t>(1, LineEndSize(value)));
    }
    // The item data holds bare style codes, so LineEndCode extracts the code from the stored value
    // here as well.
    if (has(propLineStyle))
        SelectByData(FLineStyleBox, LineEndCode(FObject.GetProperty(propLineStyle).AsInt()));
    // Opacity is stored as 0 to 255 and shown in percent: 51 gives 51 / 255 * 100 = 20, and
    // ApplyChanges turns 20 back into 51.
    if (has(propAlpha))
        FAlphaValueEdit->SetValue(FObject.GetProperty(propAlpha).AsInt() / 255.0L * 100);
    // Set without showLength, so there is no entry in FShownLengths. Whether the radius gets
    // written depends on its change bit and validity alone.
    if (has(propCornerRadius))
        FCornerRadiusEdit->SetValue(LengthToDisplay(FObject.GetProperty(propCornerRadius).AsInt(), unit));
    if (has(propLineColor))
        FLineColorPanel->ShowColor(FObject.GetProperty(propLineColor).AsColor());
    if (has(propFillColor))
        FFillColorPanel->ShowColor(FObject.GetProperty(propFillColor).AsColor());
    if (has(propGradientColor)) {
        const TColor gradient = FObject.GetProperty(propGradientColor).AsColor();
        // The direction bit is not part of the visible color, so it is masked off here and shown
        // on the button instead.
        FGradientColorPanel->ShowColor(gradient == clNone ? clNone : gradient & ~kVerticalGradientBit);
        FDirectionButton->setText(gradient != clNone && (gradient & kVerticalGradientBit) ? "|" : "-");
    }
    if (has(propTextColor))
        FTextColorPanel->ShowColor(FObject.GetProperty(propTextColor).AsColor());
    if (has(propHalftone))
        FHalftoneCheckBox->setChecked(FObject.GetProperty(propHalftone).AsBool());
    if (has(propLayout))
        SelectByData(FLayoutBox, FObject.GetProperty(propLayout).AsInt());
    if (has(propCurveType))
        FCurveTypeBox->setCurrentIndex(std::clamp(FObject.GetProperty(propCurveType).AsInt(), 0, 3));

    // FPicture and FPictureMask keep what the object had on opening. Changes go to FEditedPicture
    // and FEditedMask, which lets the form tell "untouched" from "replaced".
    if (has(propBitmap))
        FPicture = PictureOf(FObject.GetProperty(propBitmap));
    if (has(propMask))
        FPictureMask = PictureOf(FObject.GetProperty(propMask));
    if (has(propMetafile))
        FMetafileRef = FObject.GetProperty(propMetafile).AsPicture();
    // The reset buttons derive a size from the picture, so they are shown only when there is a
    // bitmap or a metafile.
    const bool hasPicture = FPicture != nullptr || FMetafileRef != nullptr;
    FResetWidthButton->setVisible(hasPicture);
    FResetHeightButton->setVisible(hasPicture);

    // The Style tab is hidden when none of its rows apply to the object. The search goes through
    // all descendants, because the rows lie inside the scroll area's page and not directly under
    // the tab widget.
    bool anyStyleRow = false;
    for (QWidget* page = FTabs->widget(1);
         QWidget * row : page->findChildren<QWidget*>(Qt::FindChildrenRecursively))
        if (row->objectName().endsWith("Row") && !row->isHidden())
            anyStyleRow = true;
    FTabs->setTabVisible(1, anyStyleRow);
    // Setting values above may have run the OnChangeValue handlers. Clearing the bits at the end
    // leaves only the user's own edits to be counted.
    FChangedProps = 0;
}

void TPropertyEditorForm::MarkChanged(int Id) {
    FChangedProps |= PropertyBit(Id);
}

void TPropertyEditorForm::Mark(TValueEdit* Edit, int Id) {
    // Half-typed, invalid input does not mark the property. A bit set by an earlier valid value is
    // not withdrawn, however, so ApplyChanges tests validity again.
    Edit->OnChangeValue = [this, Edit, Id] {
        if (Edit->IsValid())
            MarkChanged(Id);
    };
}

// Side anchors and scaling anchors exclude each other. Ticking horizontal scaling (index 4) clears
// the boxes 0 to 3 but leaves vertical scaling as it is. Unticking a box changes no other one.
void TPropertyEditorForm::AnchorClicked(QCheckBox* Box) {
    const auto index =
        static_cast<size_t>(std::find(FAnchorBoxes.begin(), FAnchorBoxes.end(), Box) - FAnchorBoxes.begin());
    if (Box->isChecked()) {
        const bool side = index < 4;
        for (size_t other = 0; other < FAnchorBoxes.size(); ++other)
            if ((other < 4) != side)
                FAnchorBoxes[other]->setChecked(false);
    }
    MarkChanged(propAnchors);
}

void TPropertyEditorForm::UpdateLinkCaption() {
    FLinkPointsLabel->setText(QStringLiteral(" %1 link points defined").arg(FEditLinkPoints.size()));
}

// Compares with the value displayed when the dialog was filled. A field without an entry counts as
// edited, and ResetSize relies on this by erasing the entry.
bool TPropertyEditorForm::LengthEdited(const TFloatEdit* Edit) const {
    auto shown = FShownLengths.find(Edit);
    return Edit->IsValid() && (shown == FShownLengths.end() || shown->second != Edit->Value());
}

// Applies just the edited fields to Own, so one set of edits can serve many objects, and unedited
// sides escape rounding through display units. The order matters: a new left or top shifts the
// rectangle at its old size, and then width and height are measured from the new corner. With Left
// 10 and Right 50, a left of 20 gives Right 60, and a width of 30 then gives Right 50.
TRect TPropertyEditorForm::MovedRect(const TRect& Own) const {
    const int unit = UnitIndex(FEditSetup);
    auto edited = [this](const TFloatEdit* edit) { return LengthEdited(edit); };
    auto length = [unit](const TFloatEdit* edit) { return DisplayToLength(edit->Value(), unit); };
    TRect r = Own;
    if (edited(FLeftEdit)) {
        const int32_t width = r.Right - r.Left;
        r.Left = length(FLeftEdit);
        r.Right = r.Left + width;
    }
    if (edited(FTopEdit)) {
        const int32_t height = r.Bottom - r.Top;
        r.Top = length(FTopEdit);
        r.Bottom = r.Top + height;
    }
    if (edited(FWidthEdit))
        r.Right = r.Left + length(FWidthEdit);
    if (edited(FHeightEdit))
        r.Bottom = r.Top + length(FHeightEdit);
    return r;
}

// Writes the marked properties to Target and returns the bits actually written. That can be fewer
// than FChangedProps, because invalid fields and a position set back to its shown value are
// skipped. The form itself is not altered, and Target may be the real object or the selection
// carrier.
TPropertyMask TPropertyEditorForm::ApplyChanges(TBaseObject& Target) const {
    const int unit = UnitIndex(FEditSetup);
    TPropertyMask written = 0;
    // Asking also records the property as written. Other conditions must therefore stand to the
    // left of this call in an && expression, or a skipped property would be reported as written
    // and copied to the selection.
    auto changed = [this, &written](int id) {
        if (!HasProperty(FChangedProps, id))
            return false;
        written |= PropertyBit(id);
        return true;
    };
    auto valid = [](std::initializer_list<const TValueEdit*> edits) {
        return std::all_of(edits.begin(), edits.end(), [](const TValueEdit* e) { return e->IsValid(); });
    };
    // A coordinate that still has its shown value keeps the exact original instead of one rounded
    // by the display. at() relies on Fill having recorded both fields, which it does whenever the
    // object has the point property.
    auto point = [&](const TPoint& original, const TFloatEdit* x, const TFloatEdit* y) {
        TPoint p = original;
        if (FShownLengths.at(x) != x->Value())
            p.X = DisplayToLength(x->Value(), unit);
        if (FShownLengths.at(y) != y->Value())
            p.Y = DisplayToLength(y->Value(), unit);
        return p;
    };
    // No line end is stored as plain 0, so the size in the field is dropped rather than packed
    // with leNone.
    auto lineEnd = [](const QComboBox* box, const TIntegerEdit* size) {
        const int32_t code = box->currentData().toInt();
        return code == leNone ? 0
                              : MakeLineEnd(static_cast<uint8_t>(code), static_cast<uint8_t>(size->Value()));
    };

    if (changed(propName))
        Target.SetProperty(propName, QStringToCp1252(FNameEdit->text()));
    if (changed(propText))
        Target.SetProperty(propText, QStringToCp1252(FTextEdit->text()));
    // Typing a value and then restoring it leaves the change bit set, so the fields are compared
    // again and an unchanged position is not written.
    const bool positionEdited = LengthEdited(FLeftEdit) || LengthEdited(FTopEdit) ||
                                LengthEdited(FWidthEdit) || LengthEdited(FHeightEdit);
    if (positionEdited && changed(propPosition))
        Target.SetProperty(propPosition, MovedRect(FOriginalRect));
    if (valid({FLineStartXEdit, FLineStartYEdit}) && changed(propStartPoint))
        Target.SetProperty(propStartPoint, point(FOriginalStart, FLineStartXEdit, FLineStartYEdit));
    if (valid({FLineEndXEdit, FLineEndYEdit}) && changed(propEndPoint))
        Target.SetProperty(propEndPoint, point(FOriginalEnd, FLineEndXEdit, FLineEndYEdit));
    if (changed(propTextXAlign))
        Target.SetProperty(propTextXAlign, FTextXAlignBox->currentData().toInt());
    if (valid({FMarginEdit}) && changed(propTextMargin))
        Target.SetProperty(propTextMargin, QuarterPointsToLength(static_cast<double>(FMarginEdit->Value())));
    // Reverses the offset used in Fill: index 0 becomes -1 for top and index 2 becomes 1 for
    // bottom.
    if (changed(propTextYAlign))
        Target.SetProperty(propTextYAlign, int32_t{FTextYAlignBox->currentIndex() - 1});
    if (valid({FLineWidthEdit}) && changed(propLineWidth))
        Target.SetProperty(propLineWidth,
                           QuarterPointsToLength(static_cast<double>(FLineWidthEdit->Value())));
    if (changed(propLineColor))
        Target.SetProperty(propLineColor, FLineColorPanel->Color());
    if (changed(propFillColor))
        Target.SetProperty(propFillColor, FFillColorPanel->Color());
    if (changed(propGradientColor)) {
        // The bit is added only to a real color, so clNone stays recognizable even if the button
        // shows "|".
        TColor gradient = FGradientColorPanel->Color();
        if (gradient != clNone && FDirectionButton->text() == "|")
            gradient |= kVerticalGradientBit;
        Target.SetProperty(propGradientColor, gradient);
    }
    if (changed(propTextColor))
        Target.SetProperty(propTextColor, FTextColorPanel->Color());
    if (valid({FLineStartEdit}) && changed(propLineStart))
        Target.SetProperty(propLineStart, lineEnd(FLineStartBox, FLineStartEdit));
    if (valid({FLineEndEdit}) && changed(propLineEnd))
        Target.SetProperty(propLineEnd, lineEnd(FLineEndBox, FLineEndEdit));
    if (changed(propLineStyle))
        Target.SetProperty(propLineStyle, FLineStyleBox->currentData().toInt());
    if (valid({FCornerRadiusEdit}) && changed(propCornerRadius))
        Target.SetProperty(propCornerRadius,
                           DisplayToLength(static_cast<double>(FCornerRadiusEdit->Value()), unit));
    if (changed(propLayout))
        Target.SetProperty(propLayout, FLayoutBox->currentData().toInt());
    if (changed(propCurveType))
        Target.SetProperty(propCurveType, int32_t{FCurveTypeBox->currentIndex()});
    // Written only if an edited picture exists; the object's original bitmap is never written
    // back.
    if (FEditedPicture && changed(propBitmap))
        Target.SetProperty(propBitmap, TPictureRef(FEditedPicture));
    // A marked mask with no bitmap behind it is written as an empty reference, which is how the
    // Clear button takes effect.
    if (changed(propMask))
        Target.SetProperty(propMask, FEditedMask ? TPictureRef(FEditedMask) : TPictureRef());
    if (changed(propHalftone))
        Target.SetProperty(propHalftone, FHalftoneCheckBox->isChecked());
    if (valid({FAlphaValueEdit}) && changed(propAlpha))
        Target.SetProperty(propAlpha, Round(FAlphaValueEdit->Value() / 100 * 255));
    if (changed(propLinkPoints))
        Target.SetProperty(propLinkPoints, FEditLinkPoints);
    if (changed(propAnchors)) {
        int32_t anchors = 0;
        for (size_t bit = 0; bit < FAnchorBoxes.size(); ++bit)
            if (FAnchorBoxes[bit]->isChecked())
                anchors |= 1 << bit;
        Target.SetProperty(propAnchors, anchors);
    }
    if (valid({FAngleEdit}) && changed(propAngle))
        Target.SetProperty(propAngle, static_cast<float>(-FAngleEdit->Value() * kRadiansPerDegree));
    if (changed(propInnerBounds))
        Target.SetProperty(propInnerBounds, FInnerBoundsBox->isChecked());
    return written;
}

void TPropertyEditorForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // The remembered tab may not suit this object, since the Style tab can be hidden. In that case
    // the first tab is used.
    if (GRememberedTab >= 0 && GRememberedTab < FTabs->count() && FTabs->isTabVisible(GRememberedTab)) {
        FTabs->setCurrentIndex(GRememberedTab);
    } else {
        FTabs->setCurrentIndex(0);
        if (!FNameEdit->isHidden())
            FNameEdit->setFocus();
    }
}

void TPropertyEditorForm::accept() {
    // A shown field that does not evaluate or lies out of its range keeps the dialog open: it says why
    // and takes the focus, as the numeric prompts do, instead of being dropped silently.
    for (TValueEdit* edit : findChildren<TValueEdit*>()) {
        // Fields in hidden rows and disabled fields are passed over, because the user could not
        // correct them and the dialog could never be accepted.
        if (edit->IsValid() || !InShownRow(edit))
            continue;
        // The page holding the field is brought to the front first, so that the focus set below
        // lands on a field the user can see.
        for (int tab = 0; tab < FTabs->count(); ++tab)
            if (FTabs->widget(tab)->isAncestorOf(edit))
                FTabs->setCurrentIndex(tab);
        RunReportingErrors([edit] { edit->RaiseExplanation(); });
        edit->setFocus();
        edit->selectAll();
        // Leaves without calling the base class, so the dialog stays open. Only the first bad
        // field found is dealt with; the next one turns up on the following attempt.
        return;
    }
    QDialog::accept();
}

// Climbs from the field to the nearest widget whose name ends in "Row" and checks its own hidden
// flag. Testing isVisible() instead would miss faulty fields on the tab that is not in front.
bool TPropertyEditorForm::InShownRow(const QWidget* Field) const {
    for (const QWidget* w = Field; w != nullptr && w != this; w = w->parentWidget())
        if (w->objectName().endsWith("Row"))
            return !w->isHidden() && Field->isEnabled();
    return Field->isEnabled();
}

// Accepting and rejecting a QDialog both go through done, so the tab is remembered after Cancel
// too.
void TPropertyEditorForm::done(int Result) {
    GRememberedTab = FTabs->currentIndex();
    QDialog::done(Result);
}

// An edited picture takes precedence over the original. The pointer is borrowed from the form's
// shared pointers, so it should not be held across a change of picture.
const TLinearBitmap* TPropertyEditorForm::CurrentPicture() const {
    return FEditedPicture ? FEditedPicture.get() : FPicture.get();
}

const TLinearBitmap* TPropertyEditorForm::CurrentMask() const {
    // Once the mask has been touched, an empty FEditedMask is a real answer, "no mask", and must
    // not fall back to the original.
    if (HasProperty(FChangedProps, propMask) || FEditedMask)
        return FEditedMask.get();
    return FPictureMask.get();
}

// Sets width or height to the natural size of the picture at the screen's resolution. A bitmap is
// preferred and a metafile is used only in its absence. With neither the length would be 0, but
// the buttons are hidden then.
void TPropertyEditorForm::ResetSize(bool Width) {
    int32_t length = 0;
    if (const TLinearBitmap* picture = CurrentPicture()) {
        length =
            PictureNaturalLength(Width ? picture->Width() : picture->Height(), FContext.ScreenPixelsPerInch);
    } else if (auto metafile = std::dynamic_pointer_cast<TMetafilePicture>(FMetafileRef)) {
        // The picture's size is in pixels at recording; a pixel of the recording is one of the screen.
        const int32_t pixels = Width ? metafile->Picture.Width() : metafile->Picture.Height();
        // One pixel is added to the metafile's extent, so a Width() of 99 is converted as 100
        // pixels.
        length = PictureNaturalLength(pixels + 1, FContext.ScreenPixelsPerInch);
    }
    TFloatEdit* edit = Width ? FWidthEdit : FHeightEdit;
    edit->SetValue(LengthToDisplay(length, UnitIndex(FEditSetup)));
    // Forces the field to count as edited even when the reset size equals the one shown on
    // opening. Otherwise the reset would be ignored, although in a multiple selection the other
    // objects may have different sizes.
    FShownLengths.erase(edit);
    MarkChanged(propPosition);
}

void TPropertyEditorForm::EditPicture() {
    RunReportingErrors([this] {
        if (!CurrentPicture())
            return;
        // Starts from the current picture and mask, so a second round of editing builds on the
        // first. The form's members are assigned only after a result has come back, and a failure
        // or cancellation leaves them alone.
        std::optional<TReadPicture> edited =
            EditPictureWithProgram(*CurrentPicture(), CurrentMask(), FContext.PictureEditor,
                                   FContext.EditStartPauseMs, FContext.DownloadAddress);
        if (!edited)
            return;
        FEditedPicture = edited->Picture;
        MarkChanged(propBitmap);
        // If the object came with a mask and the edited picture has none, FEditedMask becomes
        // empty and is marked. The old mask, which belonged to the old picture, is then removed on
        // applying.
        if (edited->Mask || FPictureMask) {
            FEditedMask = edited->Mask;
            MarkChanged(propMask);
        }
    });
}

void TPropertyEditorForm::ExportPicture() {
    RunReportingErrors([this] {
        const TLinearBitmap* picture = CurrentPicture();
        if (!picture)
            return;
        // A local copy, so the name chosen in the prompt does not alter the context.
        std::string fileName = FContext.PictureFileName;
        if (!PromptSaveFile(fileName, "PNG image (*.png)|*.png|Windows bitmap (*.bmp)|*.bmp|JPEG image "
                                      "(*.jpg;*.jpeg)|*.jpg;*.jpeg"))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on every way out. If writing throws, unwinding runs
        // it before an outer handler gets to report the error, so no message appears under a wait
        // cursor.
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        // Exports what the dialog currently holds, including picture and mask edits that have not
        // been applied to the object.
        WritePictureFile(fileName, *picture, CurrentMask());
    });
}

void TPropertyEditorForm::ExportMetafile() {
    RunReportingErrors([this] {
        // The reference may be empty or hold another kind of picture; the cast gives null in both
        // cases and nothing is exported.
        auto metafile = std::dynamic_pointer_cast<TMetafilePicture>(FMetafileRef);
        if (!metafile)
            return;
        std::string fileName = FContext.PictureFileName;
        if (!PromptSaveFile(fileName, "SVG picture (*.svg)|*.svg"))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        WriteMetafileFile(fileName, metafile->Picture);
    });
}

void TPropertyEditorForm::SetColorKey() {
    RunReportingErrors([this] {
        const TLinearBitmap* picture = CurrentPicture();
        if (!picture)
            return;
        // The color of the top left pixel is offered as the starting choice, since a corner often
        // shows the background. Cancelling leaves the mask as it was.
        const std::optional<TColor> chosen = ChooseColor(ColorToRGB(picture->GetPixel(0, 0)), this);
        if (!chosen)
            return;
        TColor key = *chosen;
        // For 8-bit bitmaps the key is a palette index, not an RGB value. The chosen color is
        // replaced by the index of the nearest palette entry, so a match at entry 7 gives the key
        // 7.
        if (picture->PixelFormat() == pf8bit)
            key = static_cast<TColor>(
                NearestPaletteIndex(picture->Palette(), GetRValue(key), GetGValue(key), GetBValue(key)));
        // The mask is built from the picture's pixels, and the picture itself is not modified.
        // Only propMask needs marking.
        FEditedMask = MakeColorKeyMask(*picture, key);
        MarkChanged(propMask);
    });
}

// Returns true only if a property was really written, so cancelling, or accepting without edits,
// reports no change.
bool EditProperties(QWidget* Parent, TBaseObject& Object, const TDesignerSetup& Setup, bool InGroup,
                    const TPropertyEditContext& Context) {
    TPropertyEditorForm form(Object, Setup, InGroup, Context, 0, Parent);
    if (form.exec() != QDialog::Accepted || form.ChangedProps() == 0)
        return false;
    const TPropertyMask written = form.ApplyChanges(Object);
    // Change bits alone do not prove a change: a position typed in and then restored is marked but
    // not written.
    if (written == 0)
        return false;
    // Called once after all the properties are in place, so the notification does not go out while
    // the object is half updated.
    Object.NotifyLinkedConnectors();
    return true;
}

// An empty selection does nothing and a single object gets the ordinary dialog, which works on it
// directly. Two or more go through the carrier.
bool EditSelectionProperties(QWidget* Parent, TBaseObjectList& List, const TDesignerSetup& Setup,
                             const TPropertyEditContext& Context) {
    const int32_t selected = List.SelectedCount();
    if (selected == 0)
        return false;
    if (selected == 1)
        return EditProperties(Parent, *List.LastSelected(), Setup, false, Context);

    // Declared before the form because the form keeps referring to it; it must live until the last
    // use of the form below.
    TPropertyObject carrier;
    carrier.CollectFromSelected(List);
    TPropertyEditorForm form(carrier, Setup, false, Context, selected, Parent);
    if (form.exec() != QDialog::Accepted || form.ChangedProps() == 0)
        return false;
    // Only what the dialog wrote: a field left with invalid text keeps every object's own value.
    const TPropertyMask changed = form.ApplyChanges(carrier);
    if (changed == 0)
        return false;
    for (int32_t index = 0; index < List.Count(); ++index) {
        TBaseObject* object = List.Object(index);
        if (!object->FSelected)
            continue;
        // Objects in the selection can differ in kind, so each receives only those written
        // properties that it supports itself.
        const TPropertyMask common = object->GetPropertyMask() & changed;
        for (int id = 0; id < kPropertyCount; ++id) {
            if (!HasProperty(common, id))
                continue;
            // Copying the carrier's rectangle would put every object in the same place. Instead
            // the edited fields are applied to each object's own rectangle: a new width of 30 on
            // objects with Left 0 and Left 100 gives Right 30 and Right 130.
            if (id == propPosition)
                object->SetProperty(propPosition, form.MovedRect(object->GetProperty(propPosition).AsRect()));
            else
                object->SetProperty(id, carrier.GetProperty(id));
        }
        // Follows the loop over the properties, so each object sends its notification after its
        // own update is complete.
        object->NotifyLinkedConnectors();
    }
    return true;
}

} // namespace markplate
