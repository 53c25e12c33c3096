/*
 * Edits a list of points, each a fraction of an object's rectangle, in a modal dialog that works
 * on its own copy. The point list is the master: the actions change it and then rebuild the list
 * box from it, and the sample frame reads both the points and the list box's selection when it
 * paints. Mouse positions in the frame go back to the form, which turns them into fractions and
 * rebuilds the list again. Button actions signal failure by throwing, and the connections made in
 * the constructor turn that into a report. The points and the sample object must be set before the
 * dialog is shown, because showing it fills the list.
 */
#include "object_dialogs/link_point_editor.h"

#include "dialogs/error_handler.h"
#include "expressions_ui/numeric_queries.h"
#include "model/base_object.h"
#include "model/draw_view.h"
#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/qt_canvas.h"
#include "platform/qt_font.h"
#include "platform/rounding.h"
#include "settings/designer_setup.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace markplate {

namespace {

constexpr int kSampleFrameSize = 120;
constexpr int kListItemHeight = 16;

// Our own small pictures for the picture buttons.
enum class ButtonPicture { Up, Down, Copy, Paste };

QIcon DrawButtonPicture(ButtonPicture Picture) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    switch (Picture) {
    case ButtonPicture::Up:
    case ButtonPicture::Down: {
        bool up = Picture == ButtonPicture::Up;
        QPolygonF arrow;
        // Down is the Up arrow mirrored about y = 8: the tip moves from 3 to 13, the base from 9
        // to 7, and the stem from 9-13 to 3-7.
        arrow << QPointF(8, up ? 3 : 13) << QPointF(13, up ? 9 : 7) << QPointF(3, up ? 9 : 7);
        painter.setBrush(QColor(0, 0, 128));
        painter.drawPolygon(arrow);
        painter.fillRect(QRectF(6, up ? 9 : 3, 4, 4), QColor(0, 0, 128));
        break;
    }
    case ButtonPicture::Copy:
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(1.5, 1.5, 8, 10));
        painter.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case ButtonPicture::Paste:
        painter.setBrush(QColor(170, 120, 60));
        painter.drawRect(QRectF(2.5, 2.5, 10, 12));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(7.5, 6.5, 7, 8));
        painter.setBrush(Qt::gray);
        painter.drawRect(QRectF(5.5, 1.5, 4, 3));
        break;
    }
    return QIcon(pixmap);
}

// Hint may be null, which leaves the button without a tooltip, as for the two move buttons.
QToolButton* MakePictureButton(QWidget* Parent, ButtonPicture Picture, const char* Hint) {
    auto* button = new QToolButton(Parent);
    button->setIcon(DrawButtonPicture(Picture));
    button->setAutoRaise(false);
    button->setMinimumSize(28, 24);
    if (Hint)
        button->setToolTip(QString::fromLatin1(Hint));
    return button;
}

// The divisor of the sample scale: the frame's inner size over the object's size less one unit. An object
// one unit wide or high would make it zero; such an object is drawn as if it were two units.
double SampleDivisor(int32_t Size) {
    return std::max(1.0, static_cast<double>(Size) - 1);
}

} // namespace

// Formats a list of one point with the same function that writes the clipboard text, so both show
// a point alike, and drops the carriage return that ends the entry.
std::string LinkPointEntryText(const TFloatPoint& Point) {
    std::string text = FormatLinkPoints(TFloatPointArray{Point});
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// --- sample frame ---------------------------------------------------------------------------------------

TLinkSampleFrame::TLinkSampleFrame(TLinkEditorForm& Form, QWidget* parent) : QWidget(parent), FForm(Form) {
    // MarkerPosition, PointAt and the drawing scale use the size less 3. With 120 pixels that is
    // 117 steps, which leaves room for a marker 3 pixels wide at the far end.
    setFixedSize(kSampleFrameSize, kSampleFrameSize);
    // Tells Qt not to erase the background first, so paintEvent has to cover the whole frame
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Gives the corner, not the centre: X = 0 puts the marker at pixel 0 and X = 1 at pixel 117, so
// that its three pixels end at 119, the last one in the frame.
QPoint TLinkSampleFrame::MarkerPosition(const TFloatPoint& Point) const {
    return QPoint(Round(Point.X * (width() - 3)), Round(Point.Y * (height() - 3)));
}

// Inverse of MarkerPosition for the marker's centre, hence the 1 taken off: position 1 gives 0 and
// position 118 gives 117 / 117 = 1. Position 0 would give a negative value and 119 one above 1;
// the clamp brings them, and drags that leave the frame, back into range.
TFloatPoint TLinkSampleFrame::PointAt(QPoint Position) const {
    double x = (Position.x() - 1) / static_cast<double>(std::max(1, width() - 3));
    double y = (Position.y() - 1) / static_cast<double>(std::max(1, height() - 3));
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

void TLinkSampleFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(painter);
    canvas.SetBrush(Brush::SolidBrush(FromQColor(palette().color(QPalette::Button))));
    canvas.FillRect(TRect{0, 0, width(), height()});
    canvas.SetBrush(Brush::SolidBrush(FromQColor(palette().color(QPalette::Dark))));
    canvas.FrameRect(TRect{1, 1, width() - 1, height() - 1});

    if (TBaseObject* object = FForm.FSampleObject) {
        Font font;
        font.Name = "Arial";
        font.SetSize(10);
        TDrawView view;
        // Stretches the object over the 117 steps in each axis separately, so its proportions are
        // not kept. The corner fractions 0 and 1 then mean the same places for the object and the
        // marker.
        view.ScaleX = (width() - 3) / SampleDivisor(object->FRect.Width());
        view.ScaleY = (height() - 3) / SampleDivisor(object->FRect.Height());
        // Puts the object's left and top edges at pixel 1, where the centre of a marker for
        // fraction 0 lies, so points and picture line up.
        view.OffsetX = Round(1 - object->FRect.Left * view.ScaleX);
        view.OffsetY = Round(1 - object->FRect.Top * view.ScaleY);
        view.Mode = dmInactive;
        // The view holds a pointer to this local font, so the font must stay alive until Draw
        // returns.
        view.Font = &font;
        canvas.SetFont(font);
        // A drawing error must not end painting; the frame then shows just the marker.
        try {
            object->Draw(canvas, view, 0);
        } catch (const std::exception&) {
        }
    }

    // The selection comes from the list box and the points from the form. The range check covers
    // the time when the points have changed but the list has not been rebuilt yet.
    int selected = FForm.SelectedIndex();
    if (selected >= 0 && selected < static_cast<int>(FForm.FEditPoints.size())) {
        QPoint at = MarkerPosition(FForm.FEditPoints[selected]);
        canvas.SetBrush(Brush::SolidBrush(clRed));
        canvas.FrameRect(TRect{at.x(), at.y(), at.x() + 3, at.y() + 3});
    }
}

void TLinkSampleFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FForm.PlaceSelectedPoint(event->position().toPoint());
}

void TLinkSampleFrame::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports no single causing button, so the held buttons are tested here instead
    // of button() as in the press handler.
    if (event->buttons() & Qt::LeftButton)
        FForm.PlaceSelectedPoint(event->position().toPoint());
}

// --- form -----------------------------------------------------------------------------------------------

TLinkEditorForm::TLinkEditorForm(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Link point editor"));
    setMinimumSize(260, 280);

    FListBox = new QListWidget(this);
    QFont listFont(ResolveFontFamily("Courier New"));
    listFont.setPointSize(10);
    FListBox->setFont(listFont);
    FListBox->setUniformItemSizes(true);
    FListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see the list's key presses before the list handles them.
    FListBox->installEventFilter(this);

    FOkButton = new QPushButton(QStringLiteral("OK"), this);
    FOkButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    FAddButton = new QPushButton(QStringLiteral("&Add"), this);
    FEditButton = new QPushButton(QStringLiteral("&Edit"), this);
    FDeleteButton = new QPushButton(QStringLiteral("&Delete"), this);
    FMoveUpButton = MakePictureButton(this, ButtonPicture::Up, nullptr);
    FMoveDownButton = MakePictureButton(this, ButtonPicture::Down, nullptr);
    FCopyButton = MakePictureButton(this, ButtonPicture::Copy, "Copy all");
    FPasteButton = MakePictureButton(this, ButtonPicture::Paste, "Paste");
    // Push buttons in a dialog are auto-default unless told otherwise and would take over the
    // Enter key when focused. Switching this off keeps OK the default.
    for (QPushButton* button : {FAddButton, FEditButton, FDeleteButton, FCancelButton})
        button->setAutoDefault(false);

    auto* sample = new QWidget(this);
    auto* sampleGrid = new QGridLayout(sample);
    sampleGrid->setContentsMargins(0, 0, 0, 0);
    sampleGrid->setSpacing(0);
    FSampleFrame = new TLinkSampleFrame(*this, sample);
    auto corner = [sample](const char* Text) { return new QLabel(QString::fromLatin1(Text), sample); };
    sampleGrid->addWidget(corner("0  0"), 0, 0, Qt::AlignLeft);
    sampleGrid->addWidget(corner("1  0"), 0, 1, Qt::AlignRight);
    sampleGrid->addWidget(FSampleFrame, 1, 0, 1, 2);
    sampleGrid->addWidget(corner("0  1"), 2, 0, Qt::AlignLeft);
    sampleGrid->addWidget(corner("1  1"), 2, 1, Qt::AlignRight);

    auto* left = new QVBoxLayout;
    left->addWidget(FListBox, 1);
    auto* closeButtons = new QHBoxLayout;
    closeButtons->addWidget(FOkButton);
    closeButtons->addWidget(FCancelButton);
    left->addLayout(closeButtons);

    auto* right = new QVBoxLayout;
    right->addWidget(FAddButton);
    right->addWidget(FEditButton);
    auto* moveButtons = new QHBoxLayout;
    moveButtons->addWidget(FMoveUpButton);
    moveButtons->addWidget(FMoveDownButton);
    right->addLayout(moveButtons);
    right->addWidget(FDeleteButton);
    auto* clipButtons = new QHBoxLayout;
    clipButtons->addWidget(FCopyButton);
    clipButtons->addWidget(FPasteButton);
    right->addLayout(clipButtons);
    right->addWidget(sample);
    right->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // Wraps an action so that what it throws is reported rather than passing into Qt's event loop.
    // The action is captured by value because the wrapper outlives this call, and it takes no
    // arguments, so Qt drops those the signals carry.
    auto reporting = [](auto Action) { return [Action] { RunReportingErrors(Action); }; };
    connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FAddButton, &QPushButton::clicked, this, reporting([this] { AddPoint(); }));
    connect(FEditButton, &QPushButton::clicked, this, reporting([this] { EditPoint(); }));
    connect(FListBox, &QListWidget::itemDoubleClicked, this, reporting([this] { EditPoint(); }));
    connect(FDeleteButton, &QPushButton::clicked, this, reporting([this] { DeletePoint(); }));
    connect(FMoveUpButton, &QToolButton::clicked, this, reporting([this] { MovePoint(-1); }));
    connect(FMoveDownButton, &QToolButton::clicked, this, reporting([this] { MovePoint(1); }));
    connect(FCopyButton, &QToolButton::clicked, this, reporting([this] { CopyAll(); }));
    connect(FPasteButton, &QToolButton::clicked, this, reporting([this] { Paste(); }));
    // The marker belongs to the selected row, so a change of row has to repaint the frame.
    // qOverload picks the update() without parameters among its overloads.
    connect(FListBox, &QListWidget::currentRowChanged, FSampleFrame, qOverload<>(&QWidget::update));
}

// Asks for selected items rather than the current row, since a list can have a current row while
// nothing is selected.
int TLinkEditorForm::SelectedIndex() const {
    QList<QListWidgetItem*> selected = FListBox->selectedItems();
    return selected.isEmpty() ? -1 : FListBox->row(selected.front());
}

// An index outside the list, such as -1 for an empty one, clears both the selection and the
// current row; otherwise both move to the index together.
void TLinkEditorForm::SelectIndex(int Index) {
    if (Index < 0 || Index >= FListBox->count()) {
        FListBox->clearSelection();
        FListBox->setCurrentRow(-1);
    } else {
        FListBox->setCurrentRow(Index, QItemSelectionModel::ClearAndSelect);
    }
    FSampleFrame->update();
}

void TLinkEditorForm::RefreshList(bool Repaint) {
    // Must be read before clear(), which drops the selection.
    int selected = SelectedIndex();
    FListBox->clear();
    for (const TFloatPoint& point : FEditPoints) {
        auto* item = new QListWidgetItem(QString::fromLatin1(LinkPointEntryText(point)), FListBox);
        item->setSizeHint(QSize(0, kListItemHeight));
    }
    int last = FListBox->count() - 1;
    // With three points and index 2 deleted, last is 1 and min(2, 1) selects the new last row. On
    // an empty list last is -1, so nothing is selected.
    SelectIndex(selected < 0 ? last : std::min(selected, last));
    if (Repaint)
        FSampleFrame->update();
}

void TLinkEditorForm::AddPoint() {
    if (static_cast<int64_t>(FEditPoints.size()) > kMaxLinkPoints)
        throw ELinkPointsFull();
    // Without a selection EditPoint makes a new point instead of changing one, and RefreshList
    // afterwards selects the last entry, which is the new point.
    SelectIndex(-1);
    EditPoint();
}

// Changes the selected point, or appends one starting at the centre (0.5, 0.5) when nothing is
// selected. The list is written after both prompts are accepted, so cancelling the second also
// discards the first value.
void TLinkEditorForm::EditPoint() {
    int index = SelectedIndex();
    bool isNew = index < 0 || index >= static_cast<int>(FEditPoints.size());
    TFloatPoint point = isNew ? TFloatPoint{0.5, 0.5} : FEditPoints[index];
    long double x = point.X;
    long double y = point.Y;
    const std::string caption = "Edit link point";
    if (!FloatQuery(caption, "Horizontal (0-1):", x, 0, 1, 120, 0.1L))
        return;
    if (!FloatQuery(caption, "Vertical (0-1):", y, 0, 1, 120, 0.1L))
        return;
    point = {static_cast<double>(x), static_cast<double>(y)};
    if (isNew)
        FEditPoints.push_back(point);
    else
        FEditPoints[index] = point;
    RefreshList();
}

void TLinkEditorForm::DeletePoint() {
    int index = SelectedIndex();
    if (index < 0 || index >= static_cast<int>(FEditPoints.size()))
        return;
    // The refresh keeps the index, so the point that followed the deleted one becomes selected.
    FEditPoints.erase(FEditPoints.begin() + index);
    RefreshList();
}

void TLinkEditorForm::MovePoint(int Direction) {
    int index = SelectedIndex();
    int other = index + Direction;
    // Index needs its own test: with no selection (-1) and direction +1, other would be 0 and look
    // valid.
    if (index < 0 || other < 0 || other >= static_cast<int>(FEditPoints.size()))
        return;
    std::swap(FEditPoints[index], FEditPoints[other]);
    // RefreshList restores the selection it finds, so the selection is moved first to follow the
    // point to its new place.
    SelectIndex(other);
    RefreshList();
}

void TLinkEditorForm::CopyAll() {
    // Text on the clipboard ends its lines as this system's programs do: with a line feed.
    std::string text = FormatLinkPoints(FEditPoints);
    std::replace(text.begin(), text.end(), '\r', '\n');
    QGuiApplication::clipboard()->setText(Cp1252ToQString(text));
}

void TLinkEditorForm::Paste() {
    std::string text = QStringToCp1252(QGuiApplication::clipboard()->text());
    // Other programs end lines with a line feed; our own form ends them with a carriage return.
    std::string normalised;
    // Brings line ends to a single carriage return: in "a\r\nb" the '\r' is skipped and the '\n'
    // becomes '\r', giving "a\rb", the same as for "a\nb". A lone '\r' stays.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        normalised += text[i] == '\n' ? '\r' : text[i];
    }
    TFloatPointArray points;
    try {
        // The added carriage return ends a last line that has none. Parsing goes into a local
        // list, so a failure leaves the edited points as they were.
        ParseLinkPoints(normalised + "\r", points);
    } catch (...) {
        RefreshList();
        throw;
    }
    // A text without a single point would empty the list; that is never what pasting means.
    std::string blanks = " \t\r";
    // Text made of blanks alone raises no error; it falls through and the list keeps its points.
    if (points.empty() && normalised.find_first_not_of(blanks) != std::string::npos) {
        RefreshList();
        // Trims the blanks around the text quoted in the message: for "  abc\r" first is 2 and
        // last is 4, so substr(2, 3) gives "abc".
        size_t first = normalised.find_first_not_of(blanks);
        size_t last = normalised.find_last_not_of(blanks);
        throw ELinkPointsFormat("'" + normalised.substr(first, last - first + 1) +
                                "' is not a valid floating point value");
    }
    if (!points.empty())
        FEditPoints = std::move(points);
    RefreshList();
}

void TLinkEditorForm::PlaceSelectedPoint(QPoint FramePosition) {
    int index = SelectedIndex();
    if (index < 0 || index >= static_cast<int>(FEditPoints.size()))
        return;
    FEditPoints[index] = FSampleFrame->PointAt(FramePosition);
    // Runs for each mouse move of a drag, so the row's numbers follow the pointer; the rebuild
    // keeps the row selected, which the next move relies on.
    RefreshList();
}

// The points are set after construction, so the list is first filled here. Nothing is selected in
// the empty list at that moment, which makes the last point the selected one.
void TLinkEditorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RefreshList(false);
}

bool TLinkEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FListBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // This path does not go through the button connections, so it needs its own error
        // reporting. Returning true keeps the key from the list box.
        RunReportingErrors([this] { DeletePoint(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The form gets a copy of Points, so a cancelled dialog has nothing to undo. SampleObject is
// borrowed and must live until exec returns.
bool EditLinkPoints(QWidget* Parent, TFloatPointArray& Points, TBaseObject* SampleObject) {
    TLinkEditorForm form(Parent);
    form.FEditPoints = Points;
    form.FSampleObject = SampleObject;
    if (form.exec() != QDialog::Accepted)
        return false;
    Points = form.FEditPoints;
    return true;
}

} // namespace markplate
