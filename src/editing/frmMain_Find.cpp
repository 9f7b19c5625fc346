// Find in the record list and in the field list, and Edit > Repeat Last Search: the main
// window's side of the find dialogs. The dialog fills the search request; the window runs the
// search and shows what it found, while the dialog stays open for the next "Find Next".
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QItemSelection>

#include "app/Settings.h"
#include "app/WindowUtility.h"
#include "app/frmMain.h"
#include "editing/FindDialog.h"
#include "editing/FindRecords.h"
#include "records/Pages.h"
#include "editing/WindowText.h"

namespace quillon {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Places a dialog shown for the first time beside the main window: right of it where the screen
// has room, else as far right as the screen's available area lets it stand whole.
void PlaceBeside(QWidget* dialog, const QWidget* main)
{
    // The dialog is sized to its contents first, so it is placed at its final size. Its left edge
    // goes one pixel past the main window's right frame edge and its top 60 pixels below the
    // frame's top. Both values are turned into twips for PlaceWindow.
    dialog->adjustSize();
    const QRect frame = main->frameGeometry();
    PlaceWindow(dialog, PixelsToTwips(frame.right() + 1), PixelsToTwips(frame.top() + 60));
}

}  // namespace

// Prefers the current item when it is also selected. Otherwise it takes the first row the
// selection model reports. It gives -1 when nothing is selected, and the find code passes that on
// as "no starting row".
int frmMain::SelectedRow(const ListBox* list)
{
    const ListItem current = list->currentItem();
    if (current && current->isSelected())
        return current.Row();
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// The QPointer goes null once the dialog is destroyed, so a dialog is created and placed beside
// the window only on the first call or after the old one is gone. Later calls reuse it, set the
// title again, bring it forward and show the history box for st.search.FindTarget, which callers
// set before calling.
FindDialog* frmMain::ShowFindDialog(QPointer<FindDialog>& dialog, bool records)
{
    const bool first = !dialog;
    if (first)
        dialog = new FindDialog(records ? FindDialog::Kind::RecordList : FindDialog::Kind::FieldList,
                                st, dlg);
    dialog->setWindowTitle(records ? QStringLiteral("Find in Record List")
                                   : QStringLiteral("Find in Field List"));
    if (first)
        PlaceBeside(dialog, this);
    if (dialog->isVisible())
        dialog->raise();
    dialog->show();
    dialog->activateWindow();
    dialog->ShowHistoryBoxFor(st.search.FindTarget);
    return dialog;
}

// Runs a nested event loop until the dialog emits Done or is destroyed, and skips the wait when
// SearchDialogDone is already set. Returns true only when the dialog still exists, the window is
// not exiting and the dialog reported done. A closed dialog or a shutdown therefore ends the
// caller's loop.
bool frmMain::WaitForSearchDialog(QDialog* dialog)
{
    // Every search, replace and assign dialog has a Done signal.
    QPointer<QDialog> watched(dialog);
    if (!st.search.SearchDialogDone && watched && !exiting_) {
        QEventLoop loop;
        connect(dialog, SIGNAL(Done()), &loop, SLOT(quit()));
        // Without this connection, a dialog deleted without emitting Done would leave the loop
        // running for good.
        connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watched && !exiting_ && st.search.SearchDialogDone;
}

// One search runs for each Done from the dialog while this loop keeps waiting, and an empty find
// text counts as a cancel. The command returns silently while the filter form is loaded, and tells
// the user when no records are loaded.
void frmMain::mnuRecordListFind_Click()
{
    st.search.FindFieldName.clear();
    st.search.ReplaceFieldName.clear();
    if (IsFormLoaded(frmFilterRecords) > 0)
        return;
    if (st.records.RecordCount == 0) {
        dlg.MsgBox(Text(NothingLoadedToSearchMessage), MsgButtons::OKOnly, MsgIcon::None,
                   kSettingsApp);
        return;
    }
    // The nested event loop lets this menu command run again while an earlier call still waits.
    // The flag makes a second call only bring the dialog forward.
    if (waitingForRecordFind_) {
        // The command is already waiting for this dialog: bring it forward.
        ShowFindDialog(frmFindInRecordList, true);
        return;
    }
    st.search.SearchDialogDone = false;
    st.search.FindTarget = std::string(FindTargetRecords);
    FindDialog* dialog = ShowFindDialog(frmFindInRecordList, true);
    dialog->cboSegmentFind->setFocus();
    waitingForRecordFind_ = true;
    std::string remembered;  // the text of the last search of this command that found a record
    while (WaitForSearchDialog(frmFindInRecordList)) {
        if (st.search.FindText.empty()) {
            frmFindInRecordList->hide();
            activateWindow();
            break;
        }
        mnuEditRepeatLastSearch->setEnabled(true);
        {
            const WaitCursor wait;
            // Non-input events such as repaints are handled before the search takes over the
            // thread; user input is left for later.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            bool found = false;
            // A text that differs from the last found one starts at -1, a fresh start as
            // RecordListFindRange decides, while the same text goes on from the selected row.
            // Example: "ABC" finds a record, so remembered becomes "ABC" and the next Find Next
            // for "ABC" starts at that record's selected row. A miss clears remembered, so "ABC"
            // then starts afresh.
            if (st.search.FindText != remembered) {
                int32_t start = -1;
                RecordListFind(start, found);
                remembered = found ? st.search.FindText : std::string();
            } else {
                int32_t start = SelectedRow(lstRecords);
                RecordListFind(start, found);
            }
        }
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Cleared so the next WaitForSearchDialog waits for the next Done, instead of returning at
        // once and repeating this search.
        st.search.SearchDialogDone = false;
        // The dialog may have been destroyed while events ran, and the QPointer is null then.
        if (frmFindInRecordList)
            frmFindInRecordList->cboFindRecords->setFocus();
    }
    waitingForRecordFind_ = false;
}

// start is passed on unchanged; found takes the result of a dialog-driven search, that is, one
// that is not a repeat.
void frmMain::RecordListFind(int32_t& start, bool& found)
{
    found = FindInRecordList(st.search, start, false);
}

// Stores the request, with its done flag cleared, as the one Repeat Last Search runs again,
// whether or not a record is found. A search that cannot be given a range ends with a message. On
// a match, the page holding the record is shown if needed, the row is selected, the record's lists
// are filled, and the matching field lines are selected.
bool frmMain::FindInRecordList(const SearchRequest& request, int32_t start, bool repeat)
{
    LastSearchListName = QStringLiteral("lstRecords");
    LastRecordSearch = request;
    LastRecordSearch.SearchDialogDone = false;
    const std::optional<RecordRange> range =
        RecordListFindRange(request, start, SelectedRow(lstRecords), CurrentPage,
                            st.records.RecordCount);
    if (!range) {
        dlg.MsgBox(Text(UnexpectedDirectionMessage), MsgButtons::OKOnly, MsgIcon::None,
                   kSettingsApp);
        return false;
    }
    // Window events go on during a long search; what the user does meanwhile waits for its end.
    const RecordMatch match =
        FindRecord(st.records, request, st.delimiters, st.envelope.EndOfBlockChar, *range,
                   [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // A repeated search reports its miss in a plain message box. A dialog search sets the
    // session's caption and text and shows them through MsgBoxWindow.
    if (!match.found) {
        if (repeat) {
            dlg.MsgBox(TypedMessage(NoMoreRecordOccurrencesMessage(request.FindText)),
                       MsgButtons::OKOnly, MsgIcon::None, kSettingsApp);
        } else {
            st.session.MsgBoxCaption = Text(RecordListFindCaption);
            st.session.MsgBoxText = TypedMessage(NoFurtherOccurrencesMessage(request.FindText));
            dlg.MsgBoxWindow(st.session.MsgBoxText, st.session.MsgBoxCaption);
        }
        return false;
    }
    const int32_t i = match.record;
    LastFoundRecord = i;
    const int32_t page = PageOfRecord(i);
    if (page != CurrentPage) {
        CurrentPage = page;
        DisplayPage(CurrentPage);
    }
    lblFile->setText(Text(FoundRecordLabel(i, st.records.RecordCount)));
    {
        // Selection signals are blocked so no handler runs on the half-made change;
        // lstRecords_Click is then called once by hand.
        const QSignalBlocker block(lstRecords);
        lstRecords->setCurrentRow(RowOfRecord(i), QItemSelectionModel::ClearAndSelect);
    }
    // Making the row current shows its record in the segment and field lists.
    lstRecords_Click();
    lstRecords->scrollToItem(lstRecords->item(RowOfRecord(i)));
    lstRecords->setFocus();
    // Runs after lstRecords_Click, which has filled lstFields with the found record.
    SelectFoundFieldLines(request);
    return true;
}

// Selects every field line the request matches and scrolls the first match to the top. The matches
// are added to any selection already there rather than replacing it. When no line matches, the
// list is left as it was.
void frmMain::SelectFoundFieldLines(const SearchRequest& request)
{
    const FieldLineMatcher matcher(request, mnuOptionsDisplayFieldDescriptions->isChecked(),
                                   ShownRecordEncoding());
    const ListModel& lines = lstFields->Model();
    QItemSelection selection;
    int first = -1;
    const int n = lines.Count();
    for (int j = 0; j < n; ++j) {
        if (!matcher.Found(RowBytes(lstFields, j)))
            continue;
        if (first < 0)
            first = j;
        const QModelIndex at = lines.index(j);
        // Each match is a one-row range merged into one selection, so the selection model changes
        // once rather than once per line.
        selection.merge(QItemSelection(at, at), QItemSelectionModel::Select);
    }
    if (first < 0)
        return;
    {
        const QSignalBlocker block(lstFields);
        lstFields->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    lstFields->scrollTo(lines.index(first), QAbstractItemView::PositionAtTop);
}

// Unlike the record find, each search starts from the selected field line whatever text was
// searched before, or from -1 when no line is selected.
void frmMain::mnuFieldListFind_Click()
{
    st.search.FindFieldName.clear();
    st.search.ReplaceFieldName.clear();
    if (lstFields->count() == 0) {
        dlg.MsgBox(Text(NothingLoadedToSearchMessage), MsgButtons::OKOnly, MsgIcon::None,
                   kSettingsApp);
        return;
    }
    if (waitingForFieldFind_) {
        ShowFindDialog(frmFindInFieldList, false);
        return;
    }
    st.search.SearchDialogDone = false;
    st.search.FindTarget = std::string(FindTargetFields);
    FindDialog* dialog = ShowFindDialog(frmFindInFieldList, false);
    dialog->cboFindFields->setFocus();
    waitingForFieldFind_ = true;
    while (WaitForSearchDialog(frmFindInFieldList)) {
        if (st.search.FindText.empty()) {
            frmFindInFieldList->hide();
            activateWindow();
            break;
        }
        mnuEditRepeatLastSearch->setEnabled(true);
        int start = SelectedRow(lstFields);
        bool found = false;
        RecordDetailFind(start, found);
        st.search.SearchDialogDone = false;
        if (frmFindInFieldList)
            frmFindInFieldList->cboFindFields->setFocus();
    }
    waitingForFieldFind_ = false;
}

void frmMain::RecordDetailFind(int& start, bool& found)
{
    found = FindInFieldList(st.search, start, false);
}

bool frmMain::FindInFieldList(const SearchRequest& request, int start, bool repeat)
{
    LastSearchListName = QStringLiteral("lstFields");
    LastFieldSearch = request;
    LastFieldSearch.SearchDialogDone = false;
    std::string line;
    // The line buffer lives outside the lambda, so the string_view it returns stays valid until
    // the next row is asked for. A negative result means no line matched.
    const int64_t j = FindFieldListLine(
        lstFields->count(),
        [&](int64_t row) {
            line = RowBytes(lstFields, static_cast<int>(row));
            return std::string_view(line);
        },
        start, request, mnuOptionsDisplayFieldDescriptions->isChecked(), ShownRecordEncoding());
    if (j < 0) {
        if (repeat) {
            dlg.MsgBox(TypedMessage(NoMoreOccurrencesMessage(request.FindText)),
                       MsgButtons::OKOnly, MsgIcon::None, kSettingsApp);
        } else {
            st.session.MsgBoxCaption = Text(FieldListFindCaption);
            st.session.MsgBoxText = TypedMessage(NoMoreOccurrencesMessage(request.FindText));
            dlg.MsgBoxWindow(st.session.MsgBoxText, st.session.MsgBoxCaption);
        }
        return false;
    }
    {
        // Signals are blocked while the row is selected. lstFields_Click then runs once by hand,
        // after the row is scrolled into view.
        const QSignalBlocker block(lstFields);
        lstFields->setCurrentRow(static_cast<int>(j), QItemSelectionModel::ClearAndSelect);
    }
    lstFields->scrollToItem(lstFields->item(static_cast<int>(j)));
    lstFields_Click();
    return true;
}

// Nothing happens when the named list has no recorded search or its text is empty. The search
// restarts from the selected row with repeat set, so a miss shows a plain message box. In the
// field list, focus moves to the list only on a match.
void frmMain::mnuEditRepeatLastSearch_Click()
{
    // The last find runs again with its own text, field and options, on from the selection.
    if (LastSearchListName == QLatin1String("lstRecords") && !LastRecordSearch.FindText.empty()) {
        if (st.records.RecordCount == 0) {
            dlg.MsgBox(Text(NothingLoadedToSearchMessage), MsgButtons::OKOnly, MsgIcon::None,
                       kSettingsApp);
            return;
        }
        const WaitCursor wait;
        const SearchRequest request = LastRecordSearch;
        FindInRecordList(request, SelectedRow(lstRecords), true);
    } else if (LastSearchListName == QLatin1String("lstFields")
               && !LastFieldSearch.FindText.empty()) {
        if (lstFields->count() == 0) {
            dlg.MsgBox(Text(NoRecordShownToSearchMessage), MsgButtons::OKOnly, MsgIcon::None,
                       kSettingsApp);
            return;
        }
        const SearchRequest request = LastFieldSearch;
        if (FindInFieldList(request, SelectedRow(lstFields), true))
            lstFields->setFocus();
    }
}

}  // namespace quillon
