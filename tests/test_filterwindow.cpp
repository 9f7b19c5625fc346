// The filter commands in the main window: the modal dialog with its refusals and history, the
// records left and how they are shown, the three reports and the undo point.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <utility>

#include "TestSupport.h"
#include "app/WindowUtility.h"
#include "app/frmProgressIndicator.h"
#include "editing/FindDialog.h"
#include "editing/frmFilterRecords.h"

namespace quillon::test {
namespace {

using Shown = platform::ScriptedResponder::Shown;

// Works the filter dialog once it shows modally; a dialog still open after `step` is cancelled.
// Keep the result alive while the command runs.
std::unique_ptr<QTimer> DriveFilterDialog(std::function<void(frmFilterRecords&)> step,
                                          bool* shown = nullptr)
{
    // The dialog runs its own modal loop once the command starts, so this timer is started before
    // the command and checks every 5 ms for it to appear.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, step = std::move(step), shown] {
        // qobject_cast gives null while no modal widget is up or a different one is on top, such
        // as a progress window; that tick is skipped and polling goes on.
        auto* d = qobject_cast<frmFilterRecords*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Stopping before `step` runs keeps this handler from firing again while `step` spins the
        // event loop, for example through a nested message box or the apply walk.
        t->stop();
        if (shown)
            *shown = true;
        step(*d);
        // A refusal keeps the dialog open. Cancel is then clicked so its modal loop ends and the
        // command returns; otherwise the test would wait forever.
        if (d->isVisible())
            d->cmdCancel->click();
    });
    t->start();
    return timer;
}

// Each test gets a fresh main window with 500 records loaded, page 2 shown and a record range
// typed. This lets a test check that a refused filter leaves that state alone and that a
// successful one resets it.
class FilterWindow : public ::testing::Test {
protected:
    MainWindowFixture f;
    frmMain& w = *f.window;
    AppState& st = f.state;

    void SetUp() override
    {
        // With undo on, each filter that goes ahead records an undo point, which the tests read
        // through UndoLevel.
        st.undo.UndoEnabled = true;
        // The keys and descriptions are paired by index, so a change to one list must be matched
        // in the other.
        st.dictionary.DescriptionKeys = {"MSH-9", "PID-3", "PID-5"};
        st.dictionary.Descriptions = {"Message Type", "Patient ID", "Patient Name"};
        st.dictionary.SegmentNames = {"MSH", "PID", "ZPI"};
        // 500 records (two pages); every third has a ZPI segment; PID-3 repeats, its second
        // repetition "R<i % 5>".
        std::string bytes;
        // For i = 3 the record is "MSH|…|3|P|2.3\rPID|1||ID3~R3||DOE^JOHN\rZPI|1|Z\r". The
        // multiples of 3 up to 498 carry ZPI, which is 166 records. The second PID-3 repetition
        // runs R1, R2, R3, R4, R0, …
        for (int i = 1; i <= 500; ++i)
            bytes += "MSH|^~\\&|A|B|||20260101||ADT^A01|" + std::to_string(i) + "|P|2.3\rPID|1||ID"
                     + std::to_string(i) + "~R" + std::to_string(i % 5) + "||DOE^JOHN\r"
                     + (i % 3 == 0 ? "ZPI|1|Z\r" : "");
        // ASSERT in SetUp ends the test at once if the file cannot be loaded.
        ASSERT_TRUE(w.LoadHL7File(f.WriteFile("five-hundred.hl7", bytes)));
        // A page holds 400 lines, so page 2 of 500 records shows records 401 to 500.
        w.CurrentPage = 2;
        w.DisplayPage(w.CurrentPage);
        // The range text and the unchecked send-selected-only box are what a successful filter is
        // expected to clear and check again.
        w.txtStartWithRecord->setText(QStringLiteral("3"));
        w.txtEndWithRecord->setText(QStringLiteral("9"));
        w.chkSendSelectedOnly->setChecked(false);
    }

    // The segment defaults to "all". The field text is set after SetSegment and just before Apply
    // is clicked.
    static void Apply(frmFilterRecords& d, const QString& text, const QString& segment = "all",
                      const QString& field = "")
    {
        d.cboFilterRecords->setEditText(text);
        d.SetSegment(segment);
        d.cboFieldFilter->setEditText(field);
        d.cmdApplyFilter->click();
    }
    // The scripted responder keeps every box it has shown. Callers take its size before the
    // command, so only that command's boxes come back.
    std::vector<Shown> ShownSince(size_t from) const
    {
        const auto& all = f.responder.shown();
        // `from` must not exceed the number of boxes shown; iterator arithmetic past the end is
        // undefined.
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }
    // These are the marks of a filter that went ahead, on top of the count itself.
    void ExpectFiltered(int32_t count)
    {
        EXPECT_EQ(st.records.RecordCount, count);
        EXPECT_EQ(w.CurrentPage, 1);
        // A filtered list starts at page 1, which shows at most 400 lines.
        EXPECT_EQ(w.lstRecords->count(), std::min(count, 400));
        EXPECT_EQ(w.lstRecords->currentRow(), 0);
        EXPECT_TRUE(w.lstRecords->item(0)->isSelected());
        EXPECT_GT(w.lstFields->count(), 0);
        EXPECT_EQ(w.lblFile->text(), QStringLiteral("Rec 1/%1").arg(count));
        // The caption tag is counted rather than merely found, so a second filter must not add " -
        // filtered" again.
        EXPECT_EQ(w.windowTitle().count(QStringLiteral(" - filtered")), 1);
        EXPECT_EQ(w.sFileName, QStringLiteral("filtered"));
        EXPECT_TRUE(w.txtStartWithRecord->text().isEmpty());
        EXPECT_TRUE(w.txtEndWithRecord->text().isEmpty());
        EXPECT_TRUE(w.chkSendSelectedOnly->isChecked());
    }
};

TEST_F(FilterWindow, RecordFilterShowsWhatIsLeftAndUndoRestores)
{
    // Record 1 is copied as it stands so the undo at the end can be checked byte for byte.
    const std::string first(st.records.Record(1));
    bool shown = false;
    auto drive = DriveFilterDialog(
        [&](frmFilterRecords& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Filter Records"));
            // With no close button, the dialog can be left only through its own buttons.
            EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
            EXPECT_TRUE(d.optInclude[0]->isChecked());
            // The window's pointer to the dialog and the dialog itself must agree on whether the
            // form is loaded.
            EXPECT_EQ(IsFormLoaded(w.frmFilterRecords), IsFormLoaded(&d));
            // In presence mode the text box is disabled and the segment box is enabled. Apply with
            // segment ZPI keeps the 166 records that hold that segment.
            d.chkSegment->click();  // presence of ZPI
            EXPECT_FALSE(d.cboFilterRecords->isEnabled());
            EXPECT_TRUE(d.cboSegmentFilter->isEnabled());
            Apply(d, "", "ZPI");
        },
        &shown);
    w.mnuEditFilterRecordList->trigger();
    ASSERT_TRUE(shown);
    ExpectFiltered(166);
    // The undo button's tooltip quotes the filter text, which is empty for a presence filter.
    EXPECT_EQ(w.tbarButtons[6]->toolTip(), QStringLiteral("Undo Filter ''"));

    // A second filter, from the record list's pop-up: delete the records whose PID-3 holds
    // "ID3", whole record, case ignored; the caption is marked once.
    drive = DriveFilterDialog([&](frmFilterRecords& d) {
        // optInclude[1] is delete mode, so matching records are removed instead of kept.
        d.optInclude[1]->click();
        Apply(d, "id3", "PID", "PID-3");
    });
    w.mnuRecordListFilter_Click();
    // ID3, ID30-39 and ID300-399 that are multiples of 3.
    int32_t gone = 0;
    // The count is 3; then 30, 33, 36 and 39 (4); then 300 to 399 in steps of 3 (34). That gives
    // 39 records gone, leaving 166 − 39 = 127.
    for (int i = 3; i <= 500; i += 3)
        gone += std::to_string(i).starts_with("3") ? 1 : 0;
    ExpectFiltered(166 - gone);
    // History key 0 now holds the text as typed, in lower case, then a tab and the field as given
    // in the box.
    EXPECT_EQ(st.settings.Get("Quillon", "cboFilterRecords", "0"), QStringLiteral("id3\tPID-3"));

    // Each filter left its own undo point, so two undos are needed to get back to the loaded file.
    w.mnuEditUndo_Click();
    w.mnuEditUndo_Click();
    EXPECT_EQ(st.records.RecordCount, 500);
    EXPECT_EQ(st.records.Record(1), first);
}

TEST_F(FilterWindow, CancelInTheProgressWindowKeepsWhatWasDecided)
{
    // A full copy of the store is kept so the kept records can be matched against the old order
    // after the cancel.
    const RecordStore before = st.records;
    // Cancel as soon as the progress window shows; the walk sees it at its first look.
    QTimer cancel;
    // Interval 0 fires on every pass of whichever event loop runs. It is started from the dialog
    // step, so it catches the progress window as soon as that window is modal.
    cancel.setInterval(0);
    bool cancelled = false;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* p = qobject_cast<frmProgressIndicator*>(QApplication::activeModalWidget())) {
            cancel.stop();
            cancelled = true;
            p->cmdCancel->click();
        }
    });
    auto drive = DriveFilterDialog([&](frmFilterRecords& d) {
        cancel.start();
        Apply(d, "ZPI");  // keeps every third record
    });
    w.mnuEditFilterRecordList_Click();
    ASSERT_TRUE(cancelled);
    // The cancel flag is expected to be cleared again once the command has finished.
    EXPECT_FALSE(st.session.ProgressCancelled);
    const int32_t count = st.records.RecordCount;
    // A count between 166 and 500 shows that the walk stopped partway: some records without ZPI
    // were removed and some were not.
    ASSERT_GT(count, 166);
    ASSERT_LT(count, 500);
    ExpectFiltered(count);
    // What is left is the old records in order, less some without ZPI that all lie behind
    // every record without ZPI that stayed: the walk decides from the last record backwards.
    int32_t j = 0;
    int32_t lastKeptWithout = 0;
    int32_t firstRemoved = 0;
    for (int32_t i = 1; i <= count; ++i) {
        while (++j <= before.RecordCount && before.Record(j) != st.records.Record(i)) {
            ASSERT_EQ(before.Record(j).find("\rZPI"), std::string::npos) << j;
            // Only the first removed index is kept; later removals leave firstRemoved as it is.
            firstRemoved = firstRemoved == 0 ? j : firstRemoved;
        }
        // j past the end means a kept record was not found among the remaining old ones, so order
        // or content changed.
        ASSERT_LE(j, before.RecordCount) << "record " << i << " is not an old one in order";
        if (before.Record(j).find("\rZPI") == std::string::npos)
            lastKeptWithout = j;
    }
    // With the walk running from the end backwards, what it removed before the cancel lies after
    // every record without ZPI that it had not yet reached.
    EXPECT_LT(lastKeptWithout, firstRemoved);
    // The list line is compared as Latin-1 against the raw record, so the list shows record 1
    // unchanged.
    EXPECT_EQ(w.lstRecords->item(0)->text().toLatin1().toStdString(), before.Record(1));
    w.mnuEditUndo_Click();
    EXPECT_EQ(st.records.RecordCount, 500);
}

TEST_F(FilterWindow, ReportsWhenNothingOrEverythingWouldGo)
{
    // Each run records the mode, the filter text, the box expected, and whether an undo level is
    // expected to be used.
    struct Run {
        bool keep;
        QString text;
        QString title;
        QString message;
        bool undoPoint;
    };
    // The first run keeps records with "NOWHERE", and none match. The second runs delete mode with
    // empty text. The third keeps records with "ADT", which every MSH-9 holds.
    const Run runs[] = {
        {true, "NOWHERE", "No Records Matched Filter",
         "Based upon your criteria, all records would be deleted.  Therefore the record list "
         "will not be changed.",
         false},
        {false, "", "No Records Matched Filter",
         "Based upon your criteria, all records would be deleted.  Therefore the record list "
         "will not be changed.",
         false},
        {true, "ADT", "No Records Filtered Out",
         "All records matched the filter requirements.  No records were deleted.", true},
    };
    for (const Run& run : runs) {
        // The undo level and box count are taken per run, so each run is judged on its own
        // changes.
        const int16_t level = st.undo.UndoLevel;
        const size_t boxes = f.responder.shown().size();
        auto drive = DriveFilterDialog([&](frmFilterRecords& d) {
            d.optInclude[run.keep ? 0 : 1]->click();
            Apply(d, run.text);
        });
        w.mnuEditFilterRecordList_Click();
        const auto shown = ShownSince(boxes);
        ASSERT_EQ(shown.size(), 1u) << run.text.toStdString();
        EXPECT_EQ(shown[0].title, run.title);
        EXPECT_EQ(shown[0].text, run.message);
        EXPECT_EQ(st.records.RecordCount, 500);
        // A refused or empty filter leaves the page, the range text and the caption as they were.
        EXPECT_EQ(w.CurrentPage, 2);
        EXPECT_EQ(w.txtStartWithRecord->text(), QStringLiteral("3"));
        // Only the "ADT" run is expected to use an undo level, even though it too leaves all 500
        // records.
        EXPECT_EQ(st.undo.UndoLevel != level, run.undoPoint) << run.text.toStdString();
        EXPECT_FALSE(w.windowTitle().contains(QStringLiteral("filtered")));
    }
}

TEST_F(FilterWindow, NoUndoPointNoFilter)
{
    // A file where the undo folder should be: the copy cannot be written.
    st.folders.TempFolder = f.WriteFile("not-a-folder", "x") + QStringLiteral("/");
    // The WriteFile call above creates a plain file, and the trailing "/" makes the undo folder a
    // path under that file.
    const size_t boxes = f.responder.shown().size();
    auto drive = DriveFilterDialog([&](frmFilterRecords& d) { Apply(d, "ZPI"); });
    w.mnuEditFilterRecordList_Click();
    // One box is expected, and it reports that the undo point failed; the filter's own reports are
    // not shown.
    ASSERT_EQ(ShownSince(boxes).size(), 1u);
    EXPECT_TRUE(
        ShownSince(boxes)[0].text.startsWith(QStringLiteral(
            "The command was not carried out: the undo point could not be saved")));
    EXPECT_EQ(st.records.RecordCount, 500);
    // Page 2 of 500 is 100 lines, which shows the list was not redrawn.
    EXPECT_EQ(w.lstRecords->count(), 100);  // page 2 as it was
    EXPECT_FALSE(w.windowTitle().contains(QStringLiteral("filtered")));
}

TEST_F(FilterWindow, DialogRefusesAndKeepsItsHistory)
{
    // All ten keys are written, and only key 7 is non-empty. Reading all ten and skipping the
    // blanks leaves one history line.
    for (int k = 0; k < 10; ++k)
        st.settings.Save(
            "Quillon", "cboFilterRecords", QString::number(k),
            k == 7 ? QStringLiteral("old\tPID- 5      Patient Name\tWHOLE WORD") : QString());
    const int16_t level = st.undo.UndoLevel;
    auto drive = DriveFilterDialog([&](frmFilterRecords& d) {
        // A failed ASSERT here returns only from the lambda; the driver then cancels the dialog.
        ASSERT_EQ(d.cboFilterRecords->count(), 1);  // keys 0 to 9 are read
        // Picking the line splits it at its tabs into the text, the field (from which the segment
        // PID follows) and the options. "WHOLE WORD" sets its box; with no "MATCH CASE", match
        // case stays off.
        ChooseFromList(d.cboFilterRecords, 0);
        EXPECT_EQ(d.cboFilterRecords->currentText(), QStringLiteral("old"));
        EXPECT_EQ(d.cboSegmentFilter->currentText(), QStringLiteral("PID"));
        EXPECT_EQ(d.cboFieldFilter->currentText(), QStringLiteral("PID- 5      Patient Name"));
        EXPECT_TRUE(d.chkMatchWholeWordOnly->isChecked());
        EXPECT_FALSE(d.chkMatchCase->isChecked());

        size_t boxes = f.responder.shown().size();
        // Presence mode with segment "all" is refused with a box, and the dialog stays open for
        // another try.
        d.chkSegment->click();
        Apply(d, "x", "all");
        ASSERT_EQ(ShownSince(boxes).size(), 1u);
        EXPECT_EQ(ShownSince(boxes)[0].title, QStringLiteral("Invalid Segment Name"));
        EXPECT_EQ(
            ShownSince(boxes)[0].text,
            QStringLiteral(
                "You can not use 'all' as the segment when searching for a particular segment."));
        EXPECT_TRUE(d.isVisible());

        boxes = f.responder.shown().size();
        // The second click leaves presence mode. PID-99 is then refused as a field PID does not
        // have.
        d.chkSegment->click();
        Apply(d, "x", "PID", "PID-99");
        ASSERT_EQ(ShownSince(boxes).size(), 1u);
        EXPECT_EQ(ShownSince(boxes)[0].title, QStringLiteral("Bad Field Name"));
        EXPECT_EQ(ShownSince(boxes)[0].text,
                  QStringLiteral("That is not a valid field in segment \"PID\""));
        // After the refusal the filter text still holds this marker, so a filter cancelled at this
        // point is read as not asked for.
        EXPECT_EQ(st.editing.filter.FilterText, "{CANCEL-THE-FILTER}");
        EXPECT_TRUE(d.isVisible());
        // Leaves through Cancel.
    });
    w.mnuEditFilterRecordList_Click();
    EXPECT_EQ(st.records.RecordCount, 500);
    EXPECT_EQ(st.undo.UndoLevel, level);
    // Once the dialog has closed, the window no longer holds a pointer to it.
    EXPECT_FALSE(w.frmFilterRecords);

    // An empty text still writes keys 0 to 4 from the list.
    drive = DriveFilterDialog([&](frmFilterRecords& d) {
        // Apply with empty text is followed by an explicit Cancel, so the command ends however
        // Apply answered.
        Apply(d, "");
        d.cmdCancel->click();
    });
    w.mnuEditFilterRecordList_Click();
    // The single history line is written to key 0. Key 7 still holds the value seeded earlier
    // because only keys 0 to 4 are written.
    EXPECT_EQ(st.settings.Get("Quillon", "cboFilterRecords", "0"),
              QStringLiteral("old\tPID- 5      Patient Name\tWHOLE WORD"));
    EXPECT_EQ(st.settings.Get("Quillon", "cboFilterRecords", "7"),
              QStringLiteral("old\tPID- 5      Patient Name\tWHOLE WORD"));  // never written
}

// The history boxes of Filter and Find, typed into as a user does (keys go where a user's go:
// into the pop-up list while it shows). The text stays exactly as typed, however a history line
// begins; the lines that start with it are offered in a pop-up list, and a line picked there with
// the keys or the mouse brings back its field and options. Return presses the dialog's button.
TEST_F(FilterWindow, HistoryBoxesKeepTheTypedTextAndOfferTheLinesToPick)
{
    // The two lines differ in case. The second also carries a field and MATCH CASE, so picking it
    // is expected to bring both back.
    const QString lines[] = {QStringLiteral("ADTX\tall"),
                             QStringLiteral("adtx\tPID- 3      PATIENT ID\tMATCH CASE")};
    // The same history is seeded for Filter and Find, and both dialogs are put through every case.
    for (const QString section : {"cboFilterRecords", "cboFindRecords"})
        for (int k = 0; k < 2; ++k)
            st.settings.Save("Quillon", section, QString::number(k), lines[k]);
    enum class Pick { None, Keys, Mouse, KeysThenEscape };
    // Each case gives what is typed, what the pop-up should offer, how a line is picked, and what
    // the dialog should then ask for.
    const struct {
        const char* what;
        bool matchCase;  // clicked on before typing
        QString typed;
        QStringList offered;  // the lines listed as typing ends (not looked at when empty)
        Pick pick;
        QString picked;  // the find text of the line picked
        std::string text, field;
        bool matchCaseAsked;
    } cases[] = {
        {"a start typed", false, "ADT", {"ADTX", "adtx"}, Pick::None, "", "ADT", "", false},
        {"a line highlighted, then Escape", false, "ADT", {}, Pick::KeysThenEscape, "ADTX", "ADT", "", false},
        {"a start in another letter case", false, "adt", {}, Pick::None, "", "adt", "", false},
        {"with Match case", true, "ADT", {}, Pick::None, "", "ADT", "", true},
        {"a line picked with keys", false, "adt", {}, Pick::Keys, "adtx", "adtx", "PID-3", true},
        {"a line picked with the mouse", false, "a", {}, Pick::Mouse, "ADTX", "ADTX", "", false},
    };
    // Works the dialog through its box, Match case and window; `asked` reads the request.
    auto work = [&](const auto& c, QComboBox* box, QCheckBox* matchCase,
                    std::function<void(std::string&, std::string&, bool&)> asked) {
        // Keys go to the window handle, not a widget, so they reach whatever has focus, including
        // the pop-up list once it shows.
        QWindow* window = box->window()->windowHandle();
        if (c.matchCase)
            QTest::mouseClick(matchCase, Qt::LeftButton, {}, QPoint(6, matchCase->height() / 2));
        ClickInto(box);
        ASSERT_TRUE(box->lineEdit()->hasFocus());
        for (const QChar ch : c.typed)
            QTest::keyClick(window, ch.toLatin1());
        EXPECT_EQ(box->currentText(), c.typed);
        // The completer's pop-up shows the history lines that start with the typed text; its rows
        // are read in display order.
        QAbstractItemView* list = box->completer()->popup();
        ASSERT_TRUE(list->isVisible());
        QStringList offered;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            offered << list->model()->index(row, 0).data().toString();
        if (!c.offered.isEmpty()) {
            EXPECT_EQ(offered, c.offered);
        }
        if (c.pick != Pick::None) {
            const int row = static_cast<int>(offered.indexOf(c.picked));
            ASSERT_GE(row, 0);
            if (c.pick != Pick::Mouse) {
                // The first Down enters the list at row 0, so row + 1 presses reach the wanted
                // row; for row 1 that is two presses.
                for (int i = 0; i <= row; ++i)
                    QTest::keyClick(window, Qt::Key_Down);
                EXPECT_EQ(box->currentText(), c.picked);  // the highlighted line shows
                QTest::keyClick(window, c.pick == Pick::Keys ? Qt::Key_Return : Qt::Key_Escape);
            } else {
                const QModelIndex item = list->model()->index(row, 0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualRect(item).center());
            }
            EXPECT_FALSE(list->isVisible());
            EXPECT_TRUE(box->isVisible());
            // Escape puts back the typed text. A line picked with keys or the mouse keeps the
            // picked text and brings back that line's options.
            EXPECT_EQ(box->currentText(), c.pick == Pick::KeysThenEscape ? c.typed : c.picked);
            EXPECT_EQ(matchCase->isChecked(), c.matchCaseAsked);
        }
        // Return presses the dialog's default button, Apply in Filter and Find in Find.
        QTest::keyClick(window, Qt::Key_Return);
        std::string text, field;
        bool matchCaseAsked = false;
        asked(text, field, matchCaseAsked);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(matchCaseAsked, c.matchCaseAsked);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("Filter");
            bool applied = false;
            auto drive = DriveFilterDialog([&](frmFilterRecords& d) {
                work(c, d.cboFilterRecords, d.chkMatchCase,
                     [&](std::string& text, std::string& field, bool& matchCase) {
                         // The dialog is hidden once Return has applied the filter, so `applied`
                         // shows that Return reached the button.
                         applied = !d.isVisible();
                         text = st.editing.filter.FilterText;
                         field = st.editing.filter.FilterFieldName;
                         matchCase = st.search.MatchCase;
                     });
            });
            w.mnuEditFilterRecordList_Click();
            EXPECT_TRUE(applied);
        }
        bool found = false;
        const auto askedFind = [&](std::string& text, std::string& field, bool& matchCase) {
            found = st.search.SearchDialogDone;
            text = st.search.FindText;
            field = st.search.FindFieldName;
            matchCase = st.search.MatchCase;
        };
        {
            SCOPED_TRACE("Find");
            // The box, segment and match case are reset first, and FindText is set to a marker, so
            // only what this case does shows up.
            DriveFindDialog(st, {[&](FindDialog& d) {
                                d.cboFindRecords->setEditText(QString());
                                d.cboSegmentFind->setEditText(QStringLiteral("all"));
                                d.chkMatchCase->setChecked(false);
                                st.search.FindText = "unchanged";
                                work(c, d.cboFindRecords, d.chkMatchCase, askedFind);
                            }});
            w.mnuRecordListFind_Click();
            // std::exchange reads `found` and clears it for the field-list run that may follow.
            EXPECT_TRUE(std::exchange(found, false));
        }
        // The field list's Find is run once. Its first step seeds the history with "ADTX" by
        // finding it, and its second step works the box like the others.
        if (c.pick == Pick::KeysThenEscape) {
            SCOPED_TRACE("Find in Field List");  // its history: "ADTX", found first
            // A record is selected so the field list is filled before its Find is opened.
            w.lstRecords->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            w.lstRecords_Click();
            DriveFindDialog(st, {[&](FindDialog& d) {
                                     d.cboFindFields->setEditText(QStringLiteral("ADTX"));
                                     d.cmdCommand[0]->click();
                                 },
                                 [&](FindDialog& d) {
                                     d.cboFindFields->setEditText(QString());
                                     work(c, d.cboFindFields, d.chkMatchCase, askedFind);
                                 }});
            w.mnuFieldListFind_Click();
            EXPECT_TRUE(found);
        }
    }
    EXPECT_EQ(st.records.RecordCount, 500);
    // The lines are kept whole, in the settings' format.
    for (const QString section : {"cboFilterRecords", "cboFindRecords"}) {
        EXPECT_EQ(st.settings.Get("Quillon", section, "0"), QStringLiteral("ADTX\tall"));
        EXPECT_EQ(st.settings.Get("Quillon", section, "1"), lines[1]);
        // Key 2 holds the line saved by the Match case run, with segment "all" and the MATCH CASE
        // option.
        EXPECT_EQ(st.settings.Get("Quillon", section, "2"), QStringLiteral("ADT\tall\tMATCH CASE"));
    }
}

TEST_F(FilterWindow, FilterByThisFieldPresetsTheDialogAndReadsTheRepetition)
{
    // On page 1, row 2 is record 3, whose second PID-3 repetition is "R3" because 3 % 5 = 3.
    w.CurrentPage = 1;
    w.DisplayPage(w.CurrentPage);
    w.lstRecords->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);  // record 3: R3
    w.lstRecords_Click();
    // selectLine selects the first field line that starts with `head` and returns false if there
    // is none, so callers can ASSERT on it.
    auto selectLine = [&](const QString& head) {
        for (int j = 0; j < w.lstFields->count(); ++j)
            if (w.lstFields->item(j)->text().startsWith(head)) {
                w.lstFields->setCurrentRow(j, QItemSelectionModel::ClearAndSelect);
                return true;
            }
        return false;
    };
    // "PID-3(2)" is the line for the second repetition, which sets the preset value to R3.
    ASSERT_TRUE(selectLine("PID-3(2)"));
    bool shown = false;
    auto drive = DriveFilterDialog(
        [&](frmFilterRecords& d) {
            EXPECT_EQ(d.cboFilterRecords->currentText(), QStringLiteral("R3"));
            EXPECT_EQ(d.cboSegmentFilter->currentText(), QStringLiteral("PID"));
            EXPECT_EQ(d.cboFieldFilter->currentText(), QStringLiteral("PID- 3      Patient ID"));
            d.chkSegment->click();  // does not make it a presence filter
            d.cmdApplyFilter->click();
        },
        &shown);
    w.mnuFieldListFilterByThisField->trigger();
    ASSERT_TRUE(shown);
    // The repetition is remembered so the filter compares only the second PID-3 repetition.
    EXPECT_EQ(st.editing.FilterRepetition, "(2)");
    // Records with i % 5 == 3 are 3, 8, …, 498, which is 100 records.
    ExpectFiltered(100);
    for (int32_t i = 1; i <= st.records.RecordCount; ++i)
        ASSERT_NE(st.records.Record(i).find("~R3|"), std::string::npos) << i;

    // Delete mode when every record holds the value: the records stay, the message says so.
    ASSERT_TRUE(selectLine("PID-3(2)"));
    // All 100 remaining records hold R3, so delete mode would remove them all. A box is shown
    // instead and the count stays at 100.
    const size_t boxes = f.responder.shown().size();
    drive = DriveFilterDialog([&](frmFilterRecords& d) {
        d.optInclude[1]->click();
        d.cmdApplyFilter->click();
    });
    w.mnuFieldListFilterByThisField_Click();
    ASSERT_EQ(ShownSince(boxes).size(), 1u);
    EXPECT_EQ(
        ShownSince(boxes)[0].text,
        QStringLiteral("No records were found which do not contain 'R3'.  Therefore the record "
                       "list will not be changed."));
    EXPECT_EQ(st.records.RecordCount, 100);

    // Lines that name no field do nothing.
    ASSERT_TRUE(selectLine("MSH-1 "));
    shown = false;
    drive = DriveFilterDialog([](frmFilterRecords&) {}, &shown);
    w.mnuFieldListFilterByThisField_Click();
    // processEvents gives the driver's timer a chance to find a dialog; the command has already
    // returned without opening one.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(FilterWindow, FilterByThisFieldPresetsTheValueFromItsColumn)
{
    // A description longer than its column is cut there and keeps no "]".
    st.dictionary.DescriptionKeys.insert(st.dictionary.DescriptionKeys.begin(), "MSH-10");
    st.dictionary.Descriptions.insert(st.dictionary.Descriptions.begin(),
                                      "Message Control ID as the sending system gave it");
    // The value must come from its own column whether or not descriptions are shown.
    for (const bool descriptions : {true, false}) {
        SCOPED_TRACE(descriptions);
        w.mnuOptionsDisplayFieldDescriptions->setChecked(descriptions);
        w.CurrentPage = 1;
        w.DisplayPage(w.CurrentPage);
        w.lstRecords->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);  // record 3
        w.lstRecords_Click();
        // The field list is searched for the MSH-10 line, which holds record 3's control ID.
        int row = 0;
        while (row < w.lstFields->count() && !w.lstFields->item(row)->text().startsWith("MSH-10 "))
            ++row;
        ASSERT_LT(row, w.lstFields->count());
        QString text, field;
        auto drive = DriveFilterDialog([&](frmFilterRecords& d) {
            text = d.cboFilterRecords->currentText();
            field = d.cboFieldFilter->currentText();
        });
        // The menu item is chosen through the field list's pop-up for that row, as a user would.
        ASSERT_TRUE(ChooseFieldListMenuItem(w, row, w.mnuFieldListFilterByThisField));
        // The preset is "3", record 3's MSH-10 value; no part of the long description leaks into
        // it.
        EXPECT_EQ(text, QStringLiteral("3"));
        EXPECT_TRUE(field.startsWith(QStringLiteral("MSH-10 "))) << field.toStdString();
        // The step only reads the boxes, so the driver cancels and the 500 records stay.
        EXPECT_EQ(st.records.RecordCount, 500);  // cancelled
    }
}

TEST_F(FilterWindow, NoFilterWhileTheRecordFindShows)
{
    // While the record Find is modal, neither the menu nor toolbar button 12 opens the filter
    // dialog.
    DriveFindDialog(st, {[&](FindDialog&) {
                        bool shown = false;
                        auto drive = DriveFilterDialog([](frmFilterRecords&) {}, &shown);
                        w.mnuEditFilterRecordList_Click();
                        w.tbarTools_ButtonClick(12);
                        QApplication::processEvents();
                        EXPECT_FALSE(shown);
                    }});
    w.mnuRecordListFind_Click();
    EXPECT_EQ(st.records.RecordCount, 500);
}

}  // namespace
}  // namespace quillon::test
