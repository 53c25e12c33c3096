#include "plugin/designer_form.h"

#include "dialogs/error_handler.h"
#include "dialogs/message_dialogs.h"
#include "dialogs/ui_session.h"
#include "editor/command_table.h"
#include "model/units.h"
#include "objects/bitmap_object.h"
#include "platform/codepage.h"
#include "platform/rounding.h"
#include "plugin/image_caption.h"
#include "raster/plugin_linear_bitmap.h"
#include "render/apply_to_image.h"
#include "settings/program_setup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace markplate {

namespace {

constexpr const char* SessionTitle = "Vector graphics editor";
constexpr const char* ApplyQuestion = "Apply changes to image?\rSelect method.";
constexpr int ChoiceStandard = 1;
constexpr int ChoiceAntialiasing = 2;
constexpr int ChoiceNo = 3;
// More than there are buttons: the last one, "Cancel", answers Escape.
constexpr int LastButtonCancels = 10000;
constexpr int StencilTab = 3;
constexpr int LayerTabsWidth = 76;

int32_t PageLength(int32_t Pixels, int32_t ScreenDPI) {
    // (Pixels - 1) x 64008 leaves 32 bits beyond 33551 pixels, so the product is taken in 64 bits; only a
    // length that does not fit page coordinates itself is refused.
    const long double length = static_cast<long double>(int64_t{Pixels - 1} * UnitsPerInch) / ScreenDPI;
    if (length > std::numeric_limits<int32_t>::max())
        throw Exception("The image is too large to edit: " + std::to_string(Pixels) + " pixels at " +
                        std::to_string(ScreenDPI) + " pixels per inch do not fit a page");
    return Round(length);
}

// The window's icon: a framed picture with a pen stroke across it.
QIcon SessionIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 60, 90), 2));
    painter.setBrush(QColor(200, 225, 245));
    painter.drawRect(QRectF(3, 5, 26, 22));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 150, 90));
    painter.drawPolygon(
        QPolygonF({QPointF(4, 26), QPointF(13, 15), QPointF(20, 22), QPointF(28, 12), QPointF(28, 26)}));
    QPainterPath stroke(QPointF(6, 20));
    stroke.cubicTo(QPointF(12, 8), QPointF(20, 28), QPointF(27, 9));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(stroke);
    return QIcon(pixmap);
}

} // namespace

TPoint PageSizeForImage(int32_t Width, int32_t Height, int32_t ScreenDPI) {
    return TPoint{PageLength(Width, ScreenDPI), PageLength(Height, ScreenDPI)};
}

TDesignerForm::TDesignerForm(TPluginLinearBitmap& Bitmap, QWidget* Parent)
    : TMainForm(Parent), HostBitmap(Bitmap) {}

int32_t TDesignerForm::ReadScreenDPI() const {
    const QScreen* display = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const long dpi = display != nullptr ? std::lround(display->logicalDotsPerInch()) : 0;
    return dpi > 0 ? static_cast<int32_t>(dpi) : 96;
}

void TDesignerForm::SetImageName(const std::string& ImageNameUtf8) {
    Core().SetFileName(Utf8ToCp1252(ImageNameUtf8));
    ShowDocumentCaption(ImageCaption(ImageNameUtf8, Cp1252ToQString(AppTitle())));
}

void TDesignerForm::FormCreate() {
    // The window's base caption follows from the application title in TMainForm::FormCreate.
    if (UiSession* session = UiSession::Current())
        session->SetTitle(SessionTitle);
    setWindowIcon(SessionIcon());
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    SetSettingsKey(kMarkplateSettingsKey);
    // An empty hint shows the command's caption.
    Command(cmd::DefaultFont).SetHint("");
    TMainForm::FormCreate();
}

void TDesignerForm::FormShow() {
    // The layer tabs offer the three layers only: the stencil holds the image and is not for editing.
    QTabBar* tabs = LayerTabs();
    if (tabs->count() > StencilTab)
        tabs->removeTab(StencilTab);
    // 76 pixels, or what the three tabs need in the platform's style, so that none is cut off.
    SetLayerTabsWidth(std::max(LayerTabsWidth, tabs->sizeHint().width()));
    Command(cmd::MoveCanvas).SetChecked(false);

    ScreenDPI = ReadScreenDPI();
    try {
        const TPoint page = PageSizeForImage(HostBitmap.Width(), HostBitmap.Height(), ScreenDPI);
        TDiagramContainer& document = Document();
        document.New();
        document.Page(0)->FWidth = page.X;
        document.Page(0)->FHeight = page.Y;
        AddBackgroundPicture();
    } catch (...) {
        // Without its page over the image the window has nothing to offer: it says why and closes, and
        // the session ends as one that applied nothing.
        HandleApplicationException(std::current_exception());
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    TMainForm::FormShow();

    Core().SetSetting(&TDesignerSetup::DisplayUnits, UsePixelDisplayUnit(ScreenDPI));
    Core().SetSetting(&TDesignerSetup::ShowMargins, false);
    SetStatusPanelWidth(spPage, 0);
    ResetView();
    setAcceptDrops(false);
}

void TDesignerForm::AddBackgroundPicture() {
    TDiagramPage& page = *Document().Page(0);
    std::unique_ptr<TBitmapObject> picture = TBitmapObject::CreateFromImage(HostBitmap);
    picture->FRect = TRect{0, 0, page.FWidth, page.FHeight};
    picture->FName = Core().FileName();
    Document().FStencil->Add(std::move(picture));
}

bool TDesignerForm::FormCloseQuery() {
    bool canClose = true;
    if (Core().FirstPageHasObjects()) {
        const int choice = ShowChoiceBox(ApplyQuestion, mtConfirmation,
                                         {"Standard", "Antialiasing", "&No", "Cancel"}, LastButtonCancels);
        if (choice == ChoiceStandard || choice == ChoiceAntialiasing) {
            ApplyToHostImage(choice == ChoiceAntialiasing);
            SetModalResult(mrOk);
        } else {
            canClose = choice == ChoiceNo;
        }
    }
    // No control keeps the focus.
    setFocus();
    return canClose;
}

void TDesignerForm::ApplyToHostImage(bool Antialias) {
    // The image is the target now; drawn as the background it would be drawn onto itself.
    Document().FStencil->Clear();
    Core().InvalidateCanvas();
    TApplyOptions options;
    options.Scale = static_cast<double>(ScreenDPI) / UnitsPerInch;
    options.Antialias = Antialias;
    options.DefaultFont = &CanvasFont();
    try {
        ApplyToImage(Document(), 0, HostBitmap, options);
    } catch (...) {
        // The image holds what it held; it shows again beneath the drawing, and editing goes on.
        AddBackgroundPicture();
        throw;
    }
}

} // namespace markplate
