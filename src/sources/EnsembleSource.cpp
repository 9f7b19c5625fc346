/*
 * Builds and runs the Ensemble message query over ODBC and turns the rows into local records. The
 * picker's flags become one business type, which picks both the interface-list filter number and
 * the query's WHERE column. The name and bounds fill the query either as quoted text to show or as
 * three bound parameters. FetchEnsembleMessages reads every row first, leaving an empty place for
 * each text long enough to have been cut. It then reads those again through the stored procedure
 * and drops everything if any still comes back partial.
 */
#include "sources/EnsembleSource.h"

namespace quillon {

using platform::OdbcConnection;
using platform::OdbcOutcome;
using platform::OdbcRow;

QString EnsembleTimeBound(const QDate& date, const QTime& time)
{
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

EnsembleBounds EnsembleTodayBounds(const QDate& today)
{
    // The end bound is 23:59:59 rather than the next midnight, so the inclusive BETWEEN in the
    // query covers the whole day without taking in the next day's first second.
    return {EnsembleTimeBound(today, QTime(0, 0, 0)), EnsembleTimeBound(today, QTime(23, 59, 59))};
}

// The flags are tested in a fixed order, so if more than one is set the first of services,
// operations and processes wins. None set gives None, which the menu handler rejects.
EnsembleBusinessType EnsembleTypeOf(const EnsembleState& state)
{
    if (state.EnsembleBusinessServices)
        return EnsembleBusinessType::Service;
    if (state.EnsembleBusinessOperations)
        return EnsembleBusinessType::Operation;
    if (state.EnsembleBusinessProcesses)
        return EnsembleBusinessType::Process;
    return EnsembleBusinessType::None;
}

// The order differs from the enum's: Process is 2 and Operation 3. None gives 0, which
// ListEnsembleInterfaces then looks for as the text "0".
int EnsembleTypeNumber(EnsembleBusinessType type)
{
    switch (type) {
    case EnsembleBusinessType::Service: return 1;
    case EnsembleBusinessType::Process: return 2;
    case EnsembleBusinessType::Operation: return 3;
    case EnsembleBusinessType::None: break;
    }
    return 0;
}

namespace {

// The one template of the query: the shown text and the sent statement differ only in what
// stands for the three values.
QString BuildQuery(EnsembleBusinessType type, const QString& name, const QString& start,
                   const QString& end)
{
    // Services are matched on the header's source, processes and operations on its target; None
    // gives an empty query instead.
    QString condition;
    if (type == EnsembleBusinessType::Service)
        condition = QStringLiteral("WHERE (Ens.MessageHeader.SourceConfigName = ") + name
            + QStringLiteral(") ");
    else if (type != EnsembleBusinessType::None)
        condition = QStringLiteral("WHERE (Ens.MessageHeader.TargetConfigName = ") + name
            + QStringLiteral(") ");
    else
        return {};
    // Both bounds are inclusive, and ACK messages are left out so that only the messages
    // themselves are listed.
    condition += QStringLiteral("AND (Ens.MessageHeader.TimeCreated BETWEEN ") + start
        + QStringLiteral(" AND ") + end + QStringLiteral(") ")
        + QStringLiteral("AND (EnsLib_HL7.Message.Name <> 'ACK')");
    // The id column gets an 'X' in front through the server's _ operator, and EnsembleMessageId
    // strips it again. The inner SELECT DISTINCT keeps a body that several headers point to from
    // coming back more than once.
    return QStringLiteral("SELECT ('X' _ EnsLib_HL7.Message.ID), EnsLib_HL7.Message.RawContent "
                          "FROM EnsLib_HL7.Message WHERE EnsLib_HL7.Message.ID IN (")
        + QStringLiteral("SELECT DISTINCT Ens.MessageHeader.MessageBodyID FROM EnsLib_HL7.Message "
                         "INNER JOIN Ens.MessageHeader ")
        + QStringLiteral("ON EnsLib_HL7.Message.Id = Ens.MessageHeader.MessageBodyID ") + condition
        + QStringLiteral(")");
}

QString Quoted(const QString& value) { return QLatin1Char('\'') + value + QLatin1Char('\''); }

}  // namespace

QString EnsembleQueryText(EnsembleBusinessType type, const QString& name,
                          const EnsembleBounds& bounds)
{
    return BuildQuery(type, Quoted(name), Quoted(bounds.start), Quoted(bounds.end));
}

QString EnsembleQueryStatement(EnsembleBusinessType type)
{
    // The three marks stand, in order, for the name, the start and the end, matching the parameter
    // list that FetchEnsembleMessages binds.
    const QString mark = QStringLiteral("?");
    return BuildQuery(type, mark, mark, mark);
}

std::string EnsembleMessageId(std::string_view idColumn)
{
    // Only one leading 'X' is removed: "X42" gives "42", while "42" and "" come back unchanged.
    return std::string(!idColumn.empty() && idColumn.front() == 'X' ? idColumn.substr(1) : idColumn);
}

std::string EnsembleLongMessageResult(std::string procedureResult)
{
    return procedureResult.size() > 1 ? std::move(procedureResult) : std::string();
}

bool GetLongEnsembleMessage(OdbcConnection& connection, const std::string& id, std::string& text,
                            bool& whole)
{
    std::string result;
    // On a failed call `text` is left as it was and false is returned; `whole` is filled by the
    // call itself.
    if (!connection.CallReturningText(kGetHL7MessageCall, {id}, kLongMessageBufferSize, &result, &whole))
        return false;
    text = EnsembleLongMessageResult(std::move(result));
    return true;
}

bool ListEnsembleInterfaces(const QString& dsn, EnsembleBusinessType type, QStringList& names,
                            platform::OdbcError& error)
{
    OdbcConnection connection;
    if (!connection.Connect(dsn)) {
        error = connection.LastError();
        return false;
    }
    // Row field 3 is compared as trimmed text with the type's number, so Operation looks for "3".
    // Rows with fewer than four fields are skipped and reading carries on.
    const QString wanted = QString::number(EnsembleTypeNumber(type));
    const bool ok = connection.Query(kListInterfacesCall, {}, [&](OdbcRow& row) {
        if (row.size() >= 4 && QString::fromStdString(row[3]).trimmed() == wanted)
            names << QString::fromStdString(row[0]);
        return true;
    });
    if (!ok)
        error = connection.LastError();
    return ok;
}

EnsembleFetch FetchEnsembleMessages(const QString& dsn, EnsembleBusinessType type,
                                    const QString& name, const EnsembleBounds& bounds)
{
    EnsembleFetch fetch;
    OdbcConnection connection;
    // Every failure path clears the messages gathered so far and keeps the connection's last
    // error, so a Failed fetch never carries partial rows.
    const auto fail = [&] {
        fetch.result = EnsembleFetch::Result::Failed;
        fetch.error = connection.LastError();
        fetch.messages = {};
        return std::move(fetch);
    };
    // The texts as the database holds them, the long ones read again as well.
    if (!connection.Connect(dsn) || !connection.StoredTexts(true))
        return fail();
    // Column 0 kept only for the rows whose text may be cut short.
    std::vector<std::string> ids;
    // Kept parallel to `ids`: entry i is the place in `messages` that ids[i] must fill.
    std::vector<size_t> cutShort;
    const bool ok = connection.QueryViews(
        EnsembleQueryStatement(type), {name.toStdString(), bounds.start.toStdString(),
                                       bounds.end.toStdString()},
        [&](platform::OdbcRowView row) {
            const std::string_view text = row.size() > 1 ? row[1] : std::string_view();
            const bool cut = EnsembleMessageCutShort(text);
            if (cut) {
                // Taken before Add, so it is the index this row's empty placeholder is about to
                // get.
                cutShort.push_back(fetch.messages.Count());
                ids.push_back(EnsembleMessageId(row.empty() ? std::string_view() : row[0]));
            }
            // A text cut short is read again whole below; its place waits empty till then.
            fetch.messages.Add(cut ? std::string_view() : text);
            return true;
        });
    if (!ok)
        return fail();
    if (fetch.messages.Count() == 0) {
        fetch.result = EnsembleFetch::Result::NoRows;
        return fetch;
    }
    // The long texts are read on the same connection after the row loop has finished. If rows 2
    // and 5 were cut, cutShort is {2, 5} and those two places are filled in turn.
    for (size_t i = 0; i < cutShort.size(); ++i) {
        std::string text;
        bool whole = true;
        if (!GetLongEnsembleMessage(connection, ids[i], text, whole))
            return fail();
        // One partial text voids the whole fetch: the messages are cleared and only that message's
        // id is kept for the message box.
        if (!whole) {
            fetch.result = EnsembleFetch::Result::Cut;
            fetch.cutId = ids[i];
            fetch.messages = {};
            return fetch;
        }
        fetch.messages.Replace(cutShort[i], text);
    }
    fetch.result = EnsembleFetch::Result::Loaded;
    return fetch;
}

QString EnsembleNoMessagesText(const QString& name)
{
    return QStringLiteral("There are no HL7 messages in ") + name
        + QStringLiteral(" during that time frame.");
}

QString EnsembleCannotConnectDsnText(const QString& dsn)
{
    return QStringLiteral("Can't connect to Cache DSN '") + dsn + QStringLiteral("'");
}

QString EnsembleLogonRefusedText(const QString& dsn)
{
    return QStringLiteral("The Cache DSN '") + dsn + QStringLiteral("' refused the logon.");
}

QString EnsembleMessageCutText(const std::string& id)
{
    return QStringLiteral("The message ") + QString::fromStdString(id)
        + QStringLiteral(" could not be read whole: the database driver gave only part of its text. "
                         "Nothing was loaded.");
}

QString EnsembleLoadErrorText(const platform::OdbcError& error)
{
    return QStringLiteral("Error in mnuFileOpenEnsemble: Err = ") + QString::number(error.nativeCode)
        + QStringLiteral(".  ") + error.text;
}

}  // namespace quillon
