// File > Open from Ensemble...: the picker, the fetch of one interface's messages, and their
// display in place of the records.
#include <QApplication>
#include <QDate>
#include <QEventLoop>

#include "app/Settings.h"
#include "app/frmMain.h"
#include "editing/WindowText.h"
#include "sources/frmEnsembleInterfaces.h"

namespace quillon {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::OdbcOutcome;

void frmMain::mnuOpenFromEnsemble_Click()
{
    const ArrivalsHold arrivals(*this);
    // The handler runs a nested event loop, so a second click can arrive while the first is still
    // waiting; that click only brings the existing picker forward.
    if (waitingForEnsemble_) {
        // A load already waits for the picker: bring it forward.
        if (EnsemblePicker) {
            EnsemblePicker->raise();
            EnsemblePicker->activateWindow();
        }
        return;
    }
    waitingForEnsemble_ = true;
    // Clears the waiting flag on every return below, including the early ones.
    struct Leave {
        bool& waiting;
        ~Leave() { waiting = false; }
    } leave{waitingForEnsemble_};
    // Deleting through data() does nothing when the picker is already gone, since deleting a null
    // pointer is a no-op.
    const auto unloadPicker = [this] { delete EnsemblePicker.data(); };

    for (;;) {
        // Reset on each round so that a choice from an earlier pass cannot count as this one's.
        Ensemble.EnsemblePickerDone = false;
        Ensemble.EnsemblePickerCancelled = false;
        // The picker is made once and reused on later rounds, so it keeps the user's choices.
        if (!EnsemblePicker)
            EnsemblePicker = new frmEnsembleInterfaces(Ensemble, dlg, this);
        EnsemblePicker->show();
        EnsemblePicker->raise();
        EnsemblePicker->activateWindow();
        if (!exiting_) {
            const ArrivalsAside aside(*this);
            QEventLoop loop;
            // The loop quits on Done or on the picker's destruction, so closing the window cannot
            // leave it waiting.
            connect(EnsemblePicker, &frmEnsembleInterfaces::Done, &loop, &QEventLoop::quit);
            connect(EnsemblePicker, &QObject::destroyed, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Any one of these ends the load with the picker unloaded.
        if (exiting_ || !EnsemblePicker || !Ensemble.EnsemblePickerDone
            || Ensemble.EnsemblePickerCancelled) {
            unloadPicker();
            return;
        }

        const QString name = EnsemblePicker->InterfaceName();
        const EnsembleBounds bounds = EnsemblePicker->Bounds(QDate::currentDate());
        const EnsembleBusinessType type = EnsembleTypeOf(Ensemble);
        if (type == EnsembleBusinessType::None) {
            dlg.MsgBox(kEnsembleNoTypeText, MsgButtons::OKOnly, MsgIcon::Exclamation,
                       kEnsembleNoTypeTitle);
            return;
        }

        // Every row and every long message is read before the records are touched, so a
        // failure leaves the loaded records and the display as they were.
        EnsembleFetch fetch;
        {
            const WaitCursor wait;
            // A few passes of event handling, with user input excluded, let pending repaints and
            // the wait cursor show before the blocking fetch.
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            fetch = FetchEnsembleMessages(Ensemble.EnsembleDSN, type, name, bounds);
        }
        // Nothing falls in the time frame: tell the user and show the picker again.
        if (fetch.result == EnsembleFetch::Result::NoRows) {
            dlg.MsgBox(EnsembleNoMessagesText(name), MsgButtons::OKOnly, MsgIcon::None,
                       kSettingsApp);
            continue;
        }
        if (fetch.result == EnsembleFetch::Result::Cut) {
            dlg.MsgBox(EnsembleMessageCutText(fetch.cutId), MsgButtons::OKOnly, MsgIcon::Exclamation,
                       kSettingsApp);
            return;
        }
        if (fetch.result == EnsembleFetch::Result::Failed) {
            switch (fetch.error.outcome) {
            case OdbcOutcome::CannotConnect:
                dlg.MsgBox(kEnsembleCannotConnectText, MsgButtons::OKOnly, MsgIcon::None,
                           kSettingsApp);
                continue;  // back to the picker, which keeps the choices
            case OdbcOutcome::LogonRefused:
                dlg.MsgBox(EnsembleLogonRefusedText(Ensemble.EnsembleDSN), MsgButtons::OKOnly,
                           MsgIcon::None, kSettingsApp);
                return;
            default:
                dlg.MsgBox(EnsembleLoadErrorText(fetch.error), MsgButtons::OKOnly, MsgIcon::None,
                           kSettingsApp);
                return;
            }
        }

        // The picker goes only once the fetch has succeeded, and the records then take over the
        // display.
        unloadPicker();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const WaitCursor wait;
        ShowDatabaseRecords(std::move(fetch.messages), name);
        return;
    }
}

}  // namespace quillon
