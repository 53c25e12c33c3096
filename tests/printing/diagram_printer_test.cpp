/*
 * Runs print jobs of a small document against a fake printer and a scripted print dialog, then
 * compares the printer's log and recorded drawing with what the job should have sent.
 * PrintDocument takes the whole path through the scaling question, paper orientation and dialog,
 * while PrintPages is called directly where only the drawing matters. The switch that turns
 * orientation handling off lives outside the printer object and would leak from one test into the
 * next, so the shared job fixture resets it at both ends of its life.
 */
#include "printing/diagram_printer.h"

#include "dialogs/ui_session.h"
#include "model/rectangle_object.h"
#include "model/units.h"
#include "platform/recording_canvas.h"
#include "scripted_dialog_provider.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace markplate {
namespace {

// A printer that keeps a log of the job and records the drawing on its canvas.
class FakePrinter : public TPrinterDevice {
public:
    // Resolution across and down, printable width and height in pixels, then the physical offset
    // of the printable area across and down.
    TPrinterCaps CapsValue{600, 600, 1200, 1600, 100, 120};
    TPrinterOrientation Current = TPrinterOrientation::Portrait;
    bool RefuseOrientation = false;
    int FailAtNewPage = 0; // the how-manyth new page fails (0: none)
    std::vector<std::string> Log;
    RecordingCanvas Recording;
    int OrientationRequests = 0;

    TPrinterOrientation Orientation() const override { return Current; }
    void SetOrientation(TPrinterOrientation Orientation) override {
        // Counted before a refusal is thrown, so a test can tell a printer that refused from one
        // that was not asked.
        ++OrientationRequests;
        if (RefuseOrientation)
            throw EPrinter("refused");
        Current = Orientation;
    }
    void SetTitle(const std::string& Title) override { Log.push_back("title " + Title); }
    TPrinterCaps Caps() const override { return CapsValue; }
    void BeginDoc() override { Log.push_back("begin"); }
    void NewPage() override {
        // Logged before the failure below, so a page that fails still appears in the log.
        Log.push_back("new page");
        // Counts down to the failing call: with 2, the first new page leaves 1 and the second
        // reaches 0 and throws. At 0 it stays off, so later pages succeed.
        if (FailAtNewPage > 0 && --FailAtNewPage == 0)
            throw EPrinter("The printer ran out of paper");
    }
    void EndDoc() override { Log.push_back("end"); }
    void Abort() override { Log.push_back("abort"); }
    Canvas& GetCanvas() override { return Recording; }
};

// A print dialog that answers from the test.
class ScriptedPrintDialog : public TPrintDialogRunner {
public:
    // Accepts by default and leaves Range as the caller passed it.
    std::function<bool(TPrinterDevice&, TPrintRange&)> Answer = [](TPrinterDevice&, TPrintRange&) {
        return true;
    };
    // The page limits offered at each call; its size also tells how often the dialog ran.
    std::vector<std::pair<int32_t, int32_t>> Asked;
    bool Execute(TPrinterDevice& Printer, int32_t MinPage, int32_t MaxPage, TPrintRange& Range) override {
        Asked.push_back({MinPage, MaxPage});
        return Answer(Printer, Range);
    }
};

// Three pages; page n holds one filled rectangle n inches from the left edge, so that the device x of a
// drawn rectangle tells which page it belongs to.
struct ThreePageJob {
    TDiagramContainer Document;
    // These two pointers must be declared before Printer. MakeDevice and MakeDialog set them while
    // Printer is being constructed, and if they came later their own initializers would put them
    // back to null. The objects themselves are handed over to Printer.
    FakePrinter* Device = nullptr;
    ScriptedPrintDialog* Dialog = nullptr;
    TDiagramPrinter Printer;

    ThreePageJob() : Printer(MakeDevice(), MakeDialog()) {
        Document.New();
        for (int n = 1; n <= 3; ++n) {
            // A new document already has its first page, so just pages 2 and 3 are appended and
            // initialised.
            TDiagramPage* page = n == 1 ? Document.Page(0) : Document.AppendPage();
            if (n > 1)
                InitPage(*page, nullptr);
            auto box = TBaseObject::CreateNew<TRectangleObject>();
            box->FRect =
                TRect{n * UnitsPerInch, UnitsPerInch, n * UnitsPerInch + UnitsPerInch / 2, 2 * UnitsPerInch};
            box->FFillColor = clRed;
            page->Layer(0)->Add(std::move(box));
        }
        // The printer keeps plain pointers into Document, which is declared first and therefore
        // outlives it.
        Printer.FDocument = &Document;
        Printer.FOrientationPage = Document.Page(0);
        Printer.FJobName = "/home/user/drawings/site plan.v2.zrd";
        Printer.FPrintSetup.PrintAsBitmap = false;
        SetOrientationHandlingOff(false);
    }
    ~ThreePageJob() { SetOrientationHandlingOff(false); }

    std::unique_ptr<FakePrinter> MakeDevice() {
        auto device = std::make_unique<FakePrinter>();
        Device = device.get();
        return device;
    }
    std::unique_ptr<ScriptedPrintDialog> MakeDialog() {
        auto dialog = std::make_unique<ScriptedPrintDialog>();
        Dialog = dialog.get();
        return dialog;
    }

    // The pages drawn, in order, from the device x of their rectangles (600 dpi, physical offset 100).
    std::vector<int> PagesDrawn() const {
        std::vector<int> pages;
        for (const RecordedCall& call : Device->Recording.Calls())
            if (call.Op == "Rectangle" || call.Op == "FillRect") {
                // The arguments start with the left edge, and stoi stops at the comma after it.
                const int left = std::stoi(call.Args);
                // Adds the offset back and half an inch for rounding: page 2 starts at 1200 - 100
                // = 1100, and (1100 + 400) / 600 gives 2. This holds at scale 1 only.
                const int page = (left + 100 + 300) / 600;
                // Several calls in a row for one page count once.
                if (pages.empty() || pages.back() != page)
                    pages.push_back(page);
            }
        return pages;
    }
};

TEST(DiagramPrinter, ScalingQuestionAndCancelPrintNothing) {
    struct Case {
        double Scaling;
        std::vector<int32_t> Answers; // message box answers
        const char* Question;         // nullptr: none asked
        bool Prints;
    } cases[] = {
        {1.0, {}, nullptr, true},
        {0.5, {mrCancel}, "Print scaling set to 50%", false},
        {0.5, {mrOk}, "Print scaling set to 50%", true},
        {1.125, {mrOk}, "Print scaling set to 112%", true}, // halves to the even neighbour
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scaling);
        auto dialogs = std::make_unique<ScriptedDialogProvider>();
        for (int32_t answer : c.Answers)
            dialogs->AnswerMessageBox(answer);
        UiSession scoped(std::move(dialogs));
        // The move above left dialogs null, so the provider is reached through the session from
        // here on.
        auto& scripted = static_cast<ScriptedDialogProvider&>(scoped.Dialogs());

        ThreePageJob job;
        job.Printer.FPrintSetup.PrintScaling = c.Scaling;
        job.Printer.PrintDocument();
        if (c.Question) {
            ASSERT_EQ(scripted.MessageBoxes.size(), 1u);
            EXPECT_EQ(scripted.MessageBoxes[0].Text, c.Question);
            EXPECT_EQ(scripted.MessageBoxes[0].Kind, mtWarning);
            EXPECT_EQ(scripted.MessageBoxes[0].Buttons, mbOKCancel);
        } else {
            EXPECT_TRUE(scripted.MessageBoxes.empty());
        }
        EXPECT_EQ(!job.Device->Log.empty(), c.Prints);
        // A job that runs sends an orientation request even though the fake already stands in
        // portrait like the page, so a count of 0 shows that it stopped before that step.
        EXPECT_EQ(job.Device->OrientationRequests > 0, c.Prints) << "nothing happens after Cancel";
    }
}

TEST(DiagramPrinter, PagesInOrderReverseOrderAndRange) {
    struct Case {
        bool Reverse;
        // By default all pages, otherwise the first and last page counted from 1. The range 4 to 5
        // lies beyond the document and still gives a job with a title, a begin and an end, but no
        // drawing.
        TPrintRange Range;
        std::vector<int> Pages;
    } cases[] = {
        {false, {}, {1, 2, 3}},      {true, {}, {3, 2, 1}},      {true, {false, 2, 3}, {3, 2}},
        {false, {false, 2, 2}, {2}}, {false, {false, 4, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Reverse << " " << c.Range.FromPage << "-" << c.Range.ToPage);
        ThreePageJob job;
        job.Printer.FPrintSetup.ReversePrint = c.Reverse;
        job.Dialog->Answer = [&](TPrinterDevice&, TPrintRange& Range) {
            Range = c.Range;
            return true;
        };
        job.Printer.PrintDocument();
        ASSERT_EQ(job.Dialog->Asked.size(), 1u);
        // The dialog is offered the whole document, whatever range it then returns.
        EXPECT_EQ(job.Dialog->Asked[0], std::make_pair(1, 3));
        EXPECT_EQ(job.PagesDrawn(), c.Pages);
        std::vector<std::string> expected = {"title site plan.v2", "begin"};
        // The first page needs no new page after begin, so the pages {3, 2} give one entry and an
        // empty list gives none.
        for (size_t n = 1; n < c.Pages.size(); ++n)
            expected.push_back("new page");
        expected.push_back("end");
        EXPECT_EQ(job.Device->Log, expected);
    }
}

TEST(DiagramPrinter, ViewUsesPrinterResolutionOffsetsAndScaling) {
    ThreePageJob job;
    job.Printer.FPrintSetup.PrintScaling = 0.5;
    // Goes straight to drawing: PrintDocument would first ask about the 50% scaling.
    job.Printer.PrintPages(*job.Device, TPrintRange{false, 1, 1});
    // The rectangle of page 1 spans 1 to 1.5 inches across, 1 to 2 inches down: at 600 dpi and half
    // scale 300 to 450 and 300 to 600 pixels, less the physical offset (100, 120), the far edges included.
    bool found = false;
    for (const RecordedCall& call : job.Device->Recording.Calls())
        if (call.Op == "Rectangle") {
            EXPECT_EQ(call.Args, "200,180,351,481") << job.Device->Recording.Log();
            found = true;
        }
    // Without a recorded rectangle the loop compares nothing, so the flag keeps an empty recording
    // from passing.
    EXPECT_TRUE(found) << job.Device->Recording.Log();
}

TEST(DiagramPrinter, OrientationFollowsThePageUntilTheUserTurnsThePaper) {
    ThreePageJob job;
    auto& page = *job.Document.Page(0); // 210 x 297 mm
    job.Device->Current = TPrinterOrientation::Landscape;
    job.Printer.PrintDocument();
    EXPECT_EQ(job.Device->Current, TPrinterOrientation::Portrait);
    // The turn made by the job itself must not be taken for the user's.
    EXPECT_FALSE(OrientationHandlingOff());

    // A square page keeps what the printer has; a wide one turns it.
    EXPECT_EQ(OrientationForPage(page, TPrinterOrientation::Landscape), TPrinterOrientation::Portrait);
    page.FWidth = page.FHeight;
    EXPECT_EQ(OrientationForPage(page, TPrinterOrientation::Landscape), TPrinterOrientation::Landscape);
    EXPECT_EQ(OrientationForPage(page, TPrinterOrientation::Portrait), TPrinterOrientation::Portrait);
    // One unit wider than high is enough for landscape.
    page.FWidth = page.FHeight + 1;
    EXPECT_EQ(OrientationForPage(page, TPrinterOrientation::Portrait), TPrinterOrientation::Landscape);
    page.FWidth = kDefaultPageWidth;
}

TEST(DiagramPrinter, UserTurningThePaperSwitchesOrientationHandlingOff) {
    ThreePageJob job; // 210 x 297 mm pages
    job.Dialog->Answer = [](TPrinterDevice& Printer, TPrintRange&) {
        // Sets the field directly, as SetOrientation would add to the count of the job's own
        // requests.
        static_cast<FakePrinter&>(Printer).Current = TPrinterOrientation::Landscape;
        return true;
    };
    job.Printer.PrintDocument();
    // The single request comes before the dialog; one made after it would have put the paper back
    // to portrait.
    EXPECT_EQ(job.Device->OrientationRequests, 1);
    EXPECT_TRUE(OrientationHandlingOff());
    job.Dialog->Answer = [](TPrinterDevice&, TPrintRange&) { return true; };
    job.Printer.PrintDocument();
    EXPECT_EQ(job.Device->OrientationRequests, 1);
    EXPECT_EQ(job.Device->Current, TPrinterOrientation::Landscape);
}

TEST(DiagramPrinter, PrinterRefusingOrientationIsNotAskedAgainAndStillPrints) {
    ThreePageJob job;
    job.Device->RefuseOrientation = true;
    job.Printer.PrintDocument();
    EXPECT_TRUE(OrientationHandlingOff());
    // The refusal is swallowed: the job ends normally instead of aborting.
    EXPECT_EQ(job.Device->Log.back(), "end");
    job.Printer.PrintDocument();
    EXPECT_EQ(job.Device->OrientationRequests, 1);
}

TEST(DiagramPrinter, CancelledDialogPrintsNothing) {
    ThreePageJob job;
    job.Dialog->Answer = [](TPrinterDevice&, TPrintRange&) { return false; };
    job.Printer.PrintDocument();
    // Not even a title is sent, since the dialog is answered before the job is opened.
    EXPECT_TRUE(job.Device->Log.empty());
    EXPECT_TRUE(job.Device->Recording.Calls().empty());
}

TEST(DiagramPrinter, BandsStayWithinTwentyMegabytes) {
    // A row takes 4800 x 3 = 14400 bytes, so 20971520 / 14400 gives 1456 rows. Four bands cover
    // 5824 of the 6600 rows, hence a fifth.
    const std::vector<TPrintBand> bands = PrintBandLayout(4800, 6600);
    ASSERT_EQ(bands.size(), 5u);
    for (size_t n = 0; n < bands.size(); ++n)
        EXPECT_EQ(bands[n], (TPrintBand{static_cast<int32_t>(n) * 1456, 1456}));
    EXPECT_GT(bands.back().Top + bands.back().Height, 6600) << "the last band reaches below the area";

    struct Case {
        int32_t Width, Height;
        int64_t Limit;
        // With a limit of 60, rows of 30 bytes go two to a band, and the fourth band runs one row
        // past the 7. A single band is cut to the area instead: 50 rows, not the 69905 that would
        // fit. Zero width gives no bands.
        std::vector<TPrintBand> Bands;
    } cases[] = {
        {100, 50, kMaxPrintBandBytes, {{0, 50}}}, // one band when the area is small
        {10, 7, 60, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
        {100, 3, 10, {{0, 1}, {1, 1}, {2, 1}}}, // never less than one row
        {0, 100, kMaxPrintBandBytes, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintBandLayout(c.Width, c.Height, c.Limit), c.Bands) << c.Width << " x " << c.Height;
}

TEST(DiagramPrinter, BitmapPrintingSendsWhiteBandsFromTheTopOfThePrintableArea) {
    ThreePageJob job;
    job.Printer.FPrintSetup.PrintAsBitmap = true;
    // 2000 pixels across: bands of 20971520 / 6000 = 3495 rows.
    job.Device->CapsValue = {600, 600, 2000, 8000, 100, 120};
    job.Printer.PrintPages(*job.Device, TPrintRange{false, 1, 1});
    std::vector<std::string> transfers;
    for (const RecordedCall& call : job.Device->Recording.Calls())
        transfers.push_back(call.Text());
    // Two bands end at row 6990 of 8000, so a third follows at full height. The targets start at
    // 0,0 because they are relative to the printable area; the physical offset does not appear.
    EXPECT_EQ(transfers, (std::vector<std::string>{"StretchDraw(0,0,2000,3495,2000x3495,plain)",
                                                   "StretchDraw(0,3495,2000,6990,2000x3495,plain)",
                                                   "StretchDraw(0,6990,2000,10485,2000x3495,plain)"}));
}

TEST(DiagramPrinter, FailureMidJobAbortsTheJobAndPassesOn) {
    for (bool bitmap : {false, true}) {
        SCOPED_TRACE(bitmap);
        ThreePageJob job;
        job.Printer.FPrintSetup.PrintAsBitmap = bitmap;
        // The second new page is the one that opens page 3, so the job fails with two pages
        // already drawn.
        job.Device->FailAtNewPage = 2;
        try {
            job.Printer.PrintDocument();
            ADD_FAILURE() << "the failure was not passed on";
        } catch (const EPrinter& error) {
            EXPECT_EQ(error.Message(), "The printer ran out of paper");
        }
        // An abort takes the place of the end; the two must not both be sent.
        EXPECT_EQ(job.Device->Log,
                  (std::vector<std::string>{"title site plan.v2", "begin", "new page", "new page", "abort"}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor is restored";
    }
}

TEST(DiagramPrinter, JobTitleIsTheFileNameWithoutFolderAndExtension) {
    EXPECT_EQ(PrintJobTitle("/home/user/plan.zrd"), "plan");
    EXPECT_EQ(PrintJobTitle("/home/user/site plan.v2.zrd"), "site plan.v2");
    // An empty job name is accepted and gives an empty title.
    EXPECT_EQ(PrintJobTitle(""), "");
}

} // namespace
} // namespace markplate
