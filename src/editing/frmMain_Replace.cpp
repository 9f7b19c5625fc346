// Replace in the record, segment and field lists, and Assign Value to Field: the main window's
// side of the replace dialogs. The dialog fills the search request; the command makes the undo
// points, runs the replacement over the record store and shows the result, and closes the
// dialog once something was replaced.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>

#include "app/Settings.h"
#include "app/frmMain.h"
#include "editing/FindRecords.h"
#include "editing/ReplaceRecords.h"
#include "editing/frmReplaceInRecordList.h"
#include "records/Pages.h"
#include "editing/WindowText.h"

namespace quillon {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Gives the row of the item at the viewport's top-left corner, or 0 when there is none, as in an
// empty list. It is taken before a list is refilled so its scroll position can be put back.
int TopRow(const ListBox* list)
{
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

void ScrollToTop(ListBox* list, int row)
{
    // Rows out of range are ignored, as when the refilled list is shorter than before.
    if (row >= 0 && row < list->count())
        list->scrollTo(list->Model().index(row), QAbstractItemView::PositionAtTop);
}

}  // namespace

// Each call makes a new dialog that is deleted when closed, so the QPointer goes null and
// ReplaceCommandMayStart lets the command start again. SearchDialogDone is cleared first so the
// first wait blocks until the dialog reports.
ReplaceDialog* frmMain::OpenReplaceDialog(QPointer<ReplaceDialog>& dialog, int kind,
                                          const QString& caption)
{
    st.search.SearchDialogDone = false;
    dialog = new ReplaceDialog(static_cast<ReplaceDialog::Kind>(kind), st, dlg);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(caption);
    return dialog;
}

// Calls run once for each Done from the dialog, and an empty find text ends the loop as a cancel
// with result 0. A run that returns 0 leaves the dialog open for another try. Any other result
// ends the loop, closes the dialog and is returned: a count above 0, or -1 for a failure.
int32_t frmMain::WaitAndReplace(ReplaceDialog* dialog, const std::function<int32_t()>& run)
{
    QPointer<ReplaceDialog> watched(dialog);
    dialog->show();
    dialog->activateWindow();
    dialog->FirstBox()->setFocus();
    int32_t result = 0;
    while (WaitForSearchDialog(watched)) {
        if (st.search.FindText.empty())
            break;
        {
            // Held for the run alone: the window stays in use while the dialog waits.
            const ArrivalsHold arrivals(*this);
            const RecordsChange change(*this);
            // When RecordsChange refuses, run is skipped and -1 ends the loop. Example: a run that
            // replaced 3 occurrences returns 3, the dialog closes and the caller gets 3.
            result = change ? run() : -1;
        }
        if (result != 0)
            break;
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Cleared so the next wait blocks until the next Done.
        st.search.SearchDialogDone = false;
        // The dialog deletes itself on close, so it may be gone after events ran.
        if (!watched)
            break;
        watched->FirstBox()->setFocus();
    }
    if (watched)
        watched->close();  // closing cancels: the request block ends empty either way
    activateWindow();
    return result;
}

// A failure (-1) and no replacement (0) both give false.
bool frmMain::RecordListReplaceAll() { return RunRecordListReplace() > 0; }

namespace {

void ShowNotHeld(platform::Dialogs& dlg, const NotHeld& notHeld)
{
    // Nothing is told when every record could hold the replacement.
    if (notHeld.records > 0)
        TellLeftUnchanged(dlg, QString::fromStdString(notHeld.character), notHeld.records);
}

// How a replace that changed something names its change when a file of it fails after the
// command; one that changed nothing is named by its undo point.
void NameReplacements(frmMain& w, int32_t count)
{
    // Example: count 1 gives the singular text and count 4 gives "The 4 replacements made were
    // taken back"; 0 and -1 name nothing.
    if (count > 0)
        w.SayIfTakenBack(count == 1 ? QStringLiteral("The replacement made was taken back")
                                    : QStringLiteral("The %1 replacements made were taken back")
                                          .arg(count));
}

}  // namespace

frmMain::ReplaceRange frmMain::RecordListReplaceRange()
{
    // With ScopeAllRecords set, the range is every record from 1 to RecordCount, with no filter.
    if (st.search.ScopeAllRecords)
        return {1, st.records.RecordCount, {}};
    const int32_t pageFirst = RecordAt(CurrentPage, 0);
    std::vector<char> chosen(static_cast<size_t>(lstRecords->count()), 0);
    for (const QModelIndex& at : lstRecords->selectionModel()->selectedRows())
        chosen[static_cast<size_t>(at.row())] = 1;
    // Otherwise the range is the current page's records, with its last one capped at RecordCount,
    // and a filter that keeps only records whose rows are selected. Example: a page whose first
    // record is 101, with rows 0 and 2 selected, gives 101 and 103. A record below pageFirst wraps
    // to a huge size_t and fails the size check.
    return {pageFirst, std::min(RecordAt(CurrentPage, PageSize - 1), st.records.RecordCount),
            [pageFirst, chosen = std::move(chosen)](int32_t i) {
                const auto at = static_cast<size_t>(i - pageFirst);
                return at < chosen.size() && chosen[at] != 0;
            }};
}

bool frmMain::RecordListReplaceRefused()
{
    // A replacement text that fits Latin-1 is never refused here.
    if (TypedText(st.search.ReplaceText).FitsLatin1())
        return false;
    const ReplaceRange range = RecordListReplaceRange();
    NotHeld notHeld;
    // A dry run over the same range. The command is refused only when nothing would change and
    // some records could not hold the replacement, and the user is then told about those records.
    // If anything would change, the command goes on.
    const bool nothing = RecordListReplaceChangesNothing(st.records, st.search, st.delimiters,
                                                         st.envelope.EndOfBlockChar, range.first,
                                                         range.last, range.include, notHeld);
    if (!nothing || notHeld.records == 0)
        return false;
    ShowNotHeld(dlg, notHeld);
    return true;
}

// Copies the request and remembers the current row, then saves a Replace All undo point; a failure
// there returns -1. It then replaces over the range and redisplays the page. Last, it reports the
// count and any records left unchanged, and returns the count.
int32_t frmMain::RunRecordListReplace()
{
    const SearchRequest request = st.search;
    const int row = lstRecords->currentRow();
    if (!SaveUndoPointFor(TypedMessage(ReplaceAllUndoText(request.FindText))))
        return -1;
    // The rows chosen when the run starts are the ones replaced in.
    const ReplaceRange range = RecordListReplaceRange();
    int32_t count = 0;
    NotHeld notHeld;
    {
        const WaitCursor wait;
        // The undo points took their time: the window has its turn before the run as well.
        const auto keepAlive = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        keepAlive();
        count = quillon::RecordListReplaceAll(
            st.records, request, st.delimiters, st.envelope.EndOfBlockChar, range.first,
            range.last, range.include, keepAlive, &notHeld);
        DisplayPage(CurrentPage);
    }
    // A row past the end of the redisplayed page is skipped. Otherwise the row is reselected with
    // signals blocked, and the record's lists are filled again by one explicit lstRecords_Click.
    if (row >= 0 && row < lstRecords->count()) {
        {
            const QSignalBlocker block(lstRecords);
            lstRecords->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        }
        lstRecords_Click();
    }
    NameReplacements(*this, count);
    st.session.MsgBoxCaption = Text(ReplaceReportCaption);
    st.session.MsgBoxText = Text(ReplacementCountMessage(count));
    dlg.MsgBoxWindow(st.session.MsgBoxText, st.session.MsgBoxCaption);
    ShowNotHeld(dlg, notHeld);
    return count;
}

// Every replace command clears the request's field names here. An empty field list stops the
// command with a message, even for the record-list replace. A dialog still open is brought forward
// instead of a second one being opened.
bool frmMain::ReplaceCommandMayStart(QWidget* waiting)
{
    st.search.ReplaceFieldName.clear();
    st.search.FindFieldName.clear();
    if (lstFields->count() == 0) {
        dlg.MsgBox(Text(NothingLoadedToSearchMessage), MsgButtons::OKOnly, MsgIcon::None,
                   kSettingsApp);
        return false;
    }
    if (waiting) {
        // The command is already waiting for its dialog: bring it forward.
        waiting->raise();
        waiting->activateWindow();
        return false;
    }
    return true;
}

void frmMain::mnuRecordListReplace_Click()
{
    if (!ReplaceCommandMayStart(frmReplaceInRecordList))
        return;
    ReplaceDialog* dialog =
        OpenReplaceDialog(frmReplaceInRecordList, static_cast<int>(ReplaceDialog::Kind::RecordList),
                          QStringLiteral("Search/Replace in Record List"));
    const int32_t result = WaitAndReplace(dialog, [this] {
        if (RecordListReplaceRefused())
            return 0;
        if (!SaveUndoPointFor(TypedMessage(ReplaceUndoText(st.search.FindText, st.search.ReplaceText))))
            return -1;
        return RunRecordListReplace();
    });
    // On success the current record row is selected again.
    if (result > 0)
        SelectCurrentRecordRow();
}

void frmMain::mnuFieldListReplace_Click()
{
    if (!ReplaceCommandMayStart(frmReplace))
        return;
    const int top = TopRow(lstFields);
    ReplaceDialog* dialog = OpenReplaceDialog(
        frmReplace, static_cast<int>(ReplaceDialog::Kind::SegmentOrFieldList),
        QStringLiteral("Replace in Field List"));
    // The dialog opens with its second scope choice set and its first hidden.
    dialog->optScope[1]->setChecked(true);
    dialog->optScope[0]->hide();
    const int32_t result = WaitAndReplace(dialog, [this] {
        if (RecordListReplaceRefused())
            return 0;
        if (!SaveUndoPointFor(TypedMessage(ReplaceUndoText(st.search.FindText, st.search.ReplaceText))))
            return -1;
        return RunRecordListReplace();
    });
    if (result > 0) {
        SelectCurrentRecordRow();
        // The field list is hidden while lstRecords_Click refills it and its old top row is
        // scrolled back, then it is shown again.
        lstFields->hide();
        lstRecords_Click();
        ScrollToTop(lstFields, top);
        lstFields->show();
    }
}

void frmMain::mnuRecordListAssignValueToField_Click() { mnuFieldListAssignValue_Click(); }

void frmMain::mnuFieldListAssignValue_Click()
{
    // frmAssignValueToField.window is the dialog pointer checked here; it is set below once a
    // dialog is open.
    if (!ReplaceCommandMayStart(frmAssignValueToField.window))
        return;
    const int top = TopRow(lstFields);
    QPointer<ReplaceDialog> holder;
    ReplaceDialog* dialog =
        OpenReplaceDialog(holder, static_cast<int>(ReplaceDialog::Kind::AssignValue),
                          QStringLiteral("Assign Value to Field"));
    frmAssignValueToField.window = dialog;
    frmAssignValueToField.cboSegmentReplace = dialog->cboSegmentReplace;
    frmAssignValueToField.cboFieldReplace = dialog->cboFieldReplace;
    GetSelectedFieldName(dialog->cboSegmentReplace, dialog->cboFieldReplace);
    // The dialog can be gone after GetSelectedFieldName, and then the command stops without
    // waiting.
    if (!holder)
        return;
    dialog->optScope[0]->show();
    // The scope follows the list that has focus: option 1 for the field list and option 0 for the
    // record list. Otherwise the dialog keeps its own choice.
    if (st.session.FocusedListName == QLatin1String("lstFields"))
        dialog->optScope[1]->setChecked(true);
    else if (st.session.FocusedListName == QLatin1String("lstRecords"))
        dialog->optScope[0]->setChecked(true);
    // Set before the wait, because the loop in WaitAndReplace treats an empty find text as a
    // cancel.
    st.search.FindText = std::string(AnythingFindText);
    const int32_t result = WaitAndReplace(dialog, [this] {
        if (RecordListReplaceRefused())
            return 0;
        if (!SaveUndoPointFor(TypedMessage(AssignValueUndoText(st.search.ReplaceText))))
            return -1;
        return RunRecordListReplace();
    });
    if (result > 0) {
        SelectCurrentRecordRow();
        lstFields->hide();
        lstRecords_Click();
        ScrollToTop(lstFields, top);
        lstFields->show();
    }
}

// Replaces within one segment line of the current record, working on a copy that is written back
// only when something was replaced. A SegmentReplaceAll with no value counts as 0. The page is
// redisplayed, the row is reselected when it still exists, and the count is reported. Returns true
// when at least one replacement was made.
bool frmMain::SegmentListReplaceAll()
{
    const SearchRequest request = st.search;
    const int row = lstRecords->currentRow();
    const int segmentRow = lstSegments->currentRow();
    const int32_t k = RecordAt(CurrentPage, row);
    // Lists can have changed while the command waited: no record or no line, nothing replaced.
    int32_t count = 0;
    if (row >= 0 && segmentRow >= 0 && segmentRow < lstSegments->count() && k >= 1
        && k <= st.records.RecordCount) {
        std::string record(st.records.Record(k));
        count = SegmentReplaceAll(record, SegmentRowBytes(segmentRow), request,
                                  st.envelope.EndOfBlockChar)
                    .value_or(0);
        // Records is indexed by the record number k itself, as Record(k) is.
        if (count > 0)
            st.records.Records[static_cast<size_t>(k)] = RecordText(record);
        DisplayPage(CurrentPage);
        if (row < lstRecords->count()) {
            {
                const QSignalBlocker block(lstRecords);
                lstRecords->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            }
            lstRecords_Click();
        }
    }
    NameReplacements(*this, count);
    st.session.MsgBoxCaption = Text(SegmentReplaceCaption);
    st.session.MsgBoxText = Text(ReplacementCountMessage(count));
    dlg.MsgBoxWindow(st.session.MsgBoxText, st.session.MsgBoxCaption);
    return count > 0;
}

void frmMain::mnuSegmentListReplace_Click()
{
    // Needs a selected segment line. frmReplace is shared with the field list replace, so an open
    // dialog of either kind is brought forward instead. The segment row, record row and top row
    // are kept so the view can be restored afterwards.
    const ListItem current = lstSegments->currentItem();
    if (!current || !current->isSelected()) {
        dlg.MsgBox(Text(NoSegmentToReplaceMessage), MsgButtons::OKOnly, MsgIcon::Information,
                   Text(NoSegmentToReplaceTitle));
        return;
    }
    if (frmReplace) {
        frmReplace->raise();
        frmReplace->activateWindow();
        return;
    }
    const int segment = current.Row();
    const int recordRow = lstRecords->currentRow();
    const int top = TopRow(lstSegments);
    st.search.ReplaceFieldName.clear();
    st.search.FindFieldName.clear();
    ReplaceDialog* dialog = OpenReplaceDialog(
        frmReplace, static_cast<int>(ReplaceDialog::Kind::SegmentOrFieldList),
        QStringLiteral("Replace in Segment List"));
    dialog->optScope[1]->setText(QStringLiteral("This Segment"));
    dialog->optScope[1]->setChecked(true);
    dialog->optScope[0]->hide();
    // Shows line `segment` of the record of the current row again, selected.
    auto showSegment = [this, segment] {
        if (segment < lstSegments->count()) {
            const QSignalBlocker block(lstSegments);
            lstSegments->setCurrentRow(segment, QItemSelectionModel::ClearAndSelect);
        }
    };
    const int32_t result = WaitAndReplace(dialog, [&] {
        // A record that cannot hold the replacement is refused before the undo point.
        const int row = lstRecords->currentRow();
        const int32_t k = RecordAt(CurrentPage, row);
        // The dry run only checks, and its changes to the copy are dropped. A refused record
        // returns 0, so the dialog stays open with the segment line selected again.
        if (row >= 0 && k >= 1 && k <= st.records.RecordCount && lstSegments->currentRow() >= 0) {
            std::string record(st.records.Record(k));
            NotHeld notHeld;
            SegmentReplaceAll(record, SegmentRowBytes(lstSegments->currentRow()), st.search,
                              st.envelope.EndOfBlockChar, &notHeld);
            if (notHeld.records > 0) {
                ShowNotHeld(dlg, notHeld);
                showSegment();
                return 0;
            }
        }
        if (!SaveUndoPointFor(TypedMessage(ReplaceUndoText(st.search.FindText, st.search.ReplaceText))))
            return -1;
        // SegmentListReplaceAll reports only success, so the count passed on is 1 or 0, and 0
        // keeps the dialog open.
        const int32_t count = SegmentListReplaceAll() ? 1 : 0;
        if (count == 0)
            showSegment();
        return count;
    });
    if (result > 0) {
        SelectCurrentRecordRow();
        lstFields->hide();
        lstRecords_Click();
        lstFields->show();
        ScrollToTop(lstSegments, top);
        showSegment();
        return;
    }
    // Cancelled: the record is shown again as it stands, its line selected.
    DisplayPage(CurrentPage);
    // A failed run (-1) also ends up here.
    if (recordRow >= 0 && recordRow < lstRecords->count()) {
        {
            const QSignalBlocker block(lstRecords);
            // NoUpdate makes the row current without changing the selection.
            lstRecords->setCurrentRow(recordRow, QItemSelectionModel::NoUpdate);
        }
        // ForceRecordRedisplay is set only for this one lstRecords_Click.
        ForceRecordRedisplay = true;
        lstRecords_Click();
        ForceRecordRedisplay = false;
        showSegment();
    }
}

}  // namespace quillon
