// The link point editor: edits an object's list of link points (fractions of its rectangle), shows the
// object in a small sample frame with the selected point marked, places the selected point with the mouse,
// and copies or pastes the whole list as text.
#pragma once

#include "model/geometry.h"

#include <QDialog>
#include <QWidget>

#include <new>
#include <string>

class QListWidget;
class QPushButton;
class QToolButton;

namespace markplate {

class TBaseObject;
class TLinkEditorForm;

// The most points a list may hold before "&Add" refuses another one.
inline constexpr int kMaxLinkPoints = 32000;

// An out-of-memory error with the text "Out of memory", raised when the list is full.
class ELinkPointsFull : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Out of memory"; }
};

// One list entry: x and y in "0.0000" form separated by two spaces.
std::string LinkPointEntryText(const TFloatPoint& Point);

// The frame that draws the sample object and the selected point, and places that point with the mouse.
class TLinkSampleFrame : public QWidget {
    Q_OBJECT
public:
    explicit TLinkSampleFrame(TLinkEditorForm& Form, QWidget* parent = nullptr);
    // The device position of the red marker's top-left corner for a point.
    QPoint MarkerPosition(const TFloatPoint& Point) const;
    // The point a mouse position in the frame stands for, each coordinate limited to 0 ... 1.
    TFloatPoint PointAt(QPoint Position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TLinkEditorForm& FForm;
};

class TLinkEditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TLinkEditorForm(QWidget* parent = nullptr);

    // The list being edited: the caller puts a copy in and takes it back after "OK".
    TFloatPointArray FEditPoints;
    // The object drawn in the sample frame, or null when a selection is edited (not owned).
    TBaseObject* FSampleObject = nullptr;

    // Refills the list from FEditPoints and selects the entry selected before (limited to the last one),
    // or the last entry when none was selected. Repaint also redraws the sample frame.
    void RefreshList(bool Repaint = true);
    // The selected index, or -1.
    int SelectedIndex() const;
    void SelectIndex(int Index);

    // The actions of the buttons; errors are raised to the caller (the buttons report them).
    void AddPoint();
    void EditPoint();
    void DeletePoint();
    void MovePoint(int Direction); // -1 up, +1 down
    void CopyAll();
    void Paste();
    // Sets the selected point (if any) to the point under a mouse position in the sample frame.
    void PlaceSelectedPoint(QPoint FramePosition);

    QListWidget* ListBox() const { return FListBox; }
    TLinkSampleFrame* SampleFrame() const { return FSampleFrame; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* EditButton() const { return FEditButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QToolButton* MoveUpButton() const { return FMoveUpButton; }
    QToolButton* MoveDownButton() const { return FMoveDownButton; }
    QToolButton* CopyButton() const { return FCopyButton; }
    QToolButton* PasteButton() const { return FPasteButton; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* FListBox;
    TLinkSampleFrame* FSampleFrame;
    QPushButton* FAddButton;
    QPushButton* FEditButton;
    QPushButton* FDeleteButton;
    QToolButton* FMoveUpButton;
    QToolButton* FMoveDownButton;
    QToolButton* FCopyButton;
    QToolButton* FPasteButton;
    QPushButton* FOkButton;
    QPushButton* FCancelButton;
};

// Opens the editor modally on Points, drawing SampleObject (may be null) in the sample frame. True after
// "OK", with Points replaced by the edited list; false otherwise, with Points unchanged.
bool EditLinkPoints(QWidget* Parent, TFloatPointArray& Points, TBaseObject* SampleObject);

} // namespace markplate
