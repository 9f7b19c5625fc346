// The Ensemble source: the query as shown and as sent, the picker, and loads from a real
// PostgreSQL database standing in for the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "OdbcTestDatabases.h"
#include "TestSupport.h"
#include "sources/EnsembleSource.h"
#include "sources/frmEnsembleInterfaces.h"

namespace quillon::test {
namespace {

using platform::MsgIcon;
using Type = EnsembleBusinessType;

// Declared ahead of the tests so that the picker test can reach Server() before EnsembleServer's
// definition further down; every caller gets the same single instance.
struct EnsembleServer;
EnsembleServer& Server();

// EnsembleTodayBounds spans the whole given day, from 00:00:00 to 23:59:59. EnsembleTimeBound
// joins a date and a time as yyyy-MM-dd HH:mm:ss text, the form the timecreated column holds.
TEST(EnsembleQuery, TimeBounds)
{
    EXPECT_EQ(EnsembleTodayBounds(QDate(2024, 3, 5)).start, "2024-03-05 00:00:00");
    EXPECT_EQ(EnsembleTodayBounds(QDate(2024, 3, 5)).end, "2024-03-05 23:59:59");
    // Each field is zero-padded to its width, so 7:05:09 becomes 07:05:09.
    EXPECT_EQ(EnsembleTimeBound(QDate(2024, 2, 1), QTime(7, 5, 9)), "2024-02-01 07:05:09");
    EXPECT_EQ(EnsembleTimeBound(QDate(2024, 2, 3), QTime(18, 0, 0)), "2024-02-03 18:00:00");
    // The year is padded to four digits as well, so year 987 gives 0987.
    EXPECT_EQ(EnsembleTimeBound(QDate(987, 12, 31), QTime(23, 59, 59)), "0987-12-31 23:59:59");
}

// EnsembleQueryText writes the name and both bounds into the query in quotes.
// EnsembleQueryStatement gives the same query with three ? markers in their places, bound in the
// order name, start, end. The two forms may differ only there.
TEST(EnsembleQuery, ShownTextAndBoundStatement)
{
    // The fixed opening both forms share, ending just before the column that the business type
    // picks. The subquery uses DISTINCT, so a message with several headers is listed once.
    const QString head =
        "SELECT ('X' _ EnsLib_HL7.Message.ID), EnsLib_HL7.Message.RawContent FROM "
        "EnsLib_HL7.Message WHERE EnsLib_HL7.Message.ID IN (SELECT DISTINCT "
        "Ens.MessageHeader.MessageBodyID FROM EnsLib_HL7.Message INNER JOIN Ens.MessageHeader ON "
        "EnsLib_HL7.Message.Id = Ens.MessageHeader.MessageBodyID WHERE (Ens.MessageHeader.";
    // A Service is matched on where its messages came from (SourceConfigName). A Process or an
    // Operation is matched on where they went (TargetConfigName), as the three cases pair them.
    const QString source = "SourceConfigName = ";
    const QString target = "TargetConfigName = ";
    // Leaves ACK messages out, then closes both the WHERE clause and the subquery.
    const QString tail = ") AND (EnsLib_HL7.Message.Name <> 'ACK'))";
    const EnsembleBounds bounds{"2024-02-01 07:05:09", "2024-02-03 18:00:00"};
    const struct {
        Type type;
        QString name;
        QString column;
    } cases[] = {{Type::Service, "ADT_IN", source},
                 {Type::Process, "P", target},
                 {Type::Operation, "O'Brien Out", target}};  // the name goes in unchanged
    // SCOPED_TRACE labels any failure inside this loop with the case's name, so the three cases
    // can be told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(EnsembleQueryText(c.type, c.name, bounds),
                  head + c.column + "'" + c.name
                      + "') AND (Ens.MessageHeader.TimeCreated BETWEEN '2024-02-01 07:05:09' AND "
                        "'2024-02-03 18:00:00'"
                      + tail);
        // The statement carries no name or bounds at all, so one text serves every interface and
        // range.
        EXPECT_EQ(EnsembleQueryStatement(c.type),
                  head + c.column + "?) AND (Ens.MessageHeader.TimeCreated BETWEEN ? AND ?" + tail);
    }
    // With no business type there is no column to match, so the result is empty instead of a
    // query.
    EXPECT_TRUE(EnsembleQueryText(Type::None, "P", bounds).isEmpty());

    // The flags are tested services first, then operations, then processes.
    EnsembleState state;
    // Services is off, and Processes and Operations are both on. The Operation flag is tested
    // before the Processes one, so it decides the result.
    state.EnsembleBusinessServices = false;
    state.EnsembleBusinessProcesses = true;
    state.EnsembleBusinessOperations = true;
    EXPECT_EQ(EnsembleTypeOf(state), Type::Operation);
    // With every flag off, none matches and the type is None.
    state.EnsembleBusinessOperations = state.EnsembleBusinessProcesses = false;
    EXPECT_EQ(EnsembleTypeOf(state), Type::None);
}

// EnsembleMessageId strips a single leading 'X', the prefix the query puts before each ID. A
// second X stays, and text without one, or empty text, comes back unchanged.
TEST(EnsembleQuery, IdAndLongMessageRules)
{
    EXPECT_EQ(EnsembleMessageId("X123"), "123");
    EXPECT_EQ(EnsembleMessageId("123"), "123");
    EXPECT_EQ(EnsembleMessageId("XX7"), "X7");
    EXPECT_EQ(EnsembleMessageId(""), "");
    // The cut-short test sits at 9,999 characters, the length RawContent keeps (left(whole, 9999)
    // in kServerSql). A text of 9,998 characters is taken as whole, one of 9,999 as possibly cut.
    EXPECT_FALSE(EnsembleMessageCutShort(std::string(9998, 'a')));
    EXPECT_TRUE(EnsembleMessageCutShort(std::string(9999, 'a')));
    // A long-message result of fewer than two characters counts as nothing and gives "". So "" and
    // "Z" both give "", while "MS" is kept.
    EXPECT_EQ(EnsembleLongMessageResult(""), "");
    EXPECT_EQ(EnsembleLongMessageResult("Z"), "");
    EXPECT_EQ(EnsembleLongMessageResult("MS"), "MS");
}

TEST(EnsemblePicker, LoadOptionsAndButtons)
{
    // The driver manager keeps the configuration it read first: let that be the test one.
    (void)Server();
    // Collects every message box the picker asks for instead of showing it; shown() gives them
    // back with text, title and icon.
    platform::ScriptedResponder responder;
    EnsembleState state;
    state.EnsembleBusinessServices = false;
    state.EnsembleBusinessOperations = true;
    // Building the picker resets the type flags to Services alone, whatever the state held.
    // Services was false and Operations true before, and the check below finds the opposite.
    frmEnsembleInterfaces picker(state, responder);
    // The picker is a non-modal window kept on top of other windows.
    EXPECT_EQ(picker.windowTitle(), "Select Ensemble Interface");
    EXPECT_TRUE(picker.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(picker.isModal());
    EXPECT_TRUE(state.EnsembleBusinessServices && !state.EnsembleBusinessOperations);
    EXPECT_TRUE(picker.optBusinessServices->isChecked());
    // The user range (index 1) is the default choice. It starts today at 0:00, and times are shown
    // as hours and minutes only.
    EXPECT_TRUE(picker.optDateTimeRange[1]->isChecked());
    EXPECT_EQ(picker.dateStartTime->time(), QTime(0, 0, 0));
    EXPECT_EQ(picker.dateStartTime->displayFormat(), "H:mm");
    EXPECT_EQ(picker.dateStartDate->date(), QDate::currentDate());

    // A business type chosen before any data source changes only the flags and the options.
    picker.optBusinessProcesses_Click();
    EXPECT_TRUE(state.EnsembleBusinessProcesses && !state.EnsembleBusinessServices
                && !state.EnsembleBusinessOperations);
    EXPECT_TRUE(picker.optBusinessProcesses->isChecked() && !picker.optBusinessServices->isChecked());
    // No data source is chosen yet, so there is nothing to list for the new type.
    EXPECT_EQ(picker.lstInterfaceName->count(), 0);

    // A date changed under "today" switches to the user range.
    picker.optDateTimeRange[0]->setChecked(true);
    // Under "today" (index 0) the bounds come from the day passed in, not from the date fields.
    EXPECT_EQ(picker.Bounds(QDate(2024, 3, 5)).end, "2024-03-05 23:59:59");
    // Changing a date or time field while "today" is chosen moves the choice to the user range, as
    // the next line checks.
    picker.dateStopDate->setDate(QDate(2024, 2, 3));
    EXPECT_TRUE(picker.optDateTimeRange[1]->isChecked());
    picker.dateStartDate->setDate(QDate(2024, 2, 1));
    picker.dateStartTime->setTime(QTime(7, 5, 9));
    picker.DateStopTime->setTime(QTime(18, 0, 0));
    // Under the user range the day passed in is ignored, and the four fields give both bounds.
    EXPECT_EQ(picker.Bounds(QDate(2024, 3, 5)).start, "2024-02-01 07:05:09");
    EXPECT_EQ(picker.Bounds(QDate(2024, 3, 5)).end, "2024-02-03 18:00:00");

    // OK with no interface: the message, and the picker is not done.
    picker.cmdCommand[0]->click();
    ASSERT_EQ(responder.shown().size(), 1u);
    EXPECT_EQ(responder.shown()[0].text, "You have not selected an interface.");
    EXPECT_EQ(responder.shown()[0].title, "No Interface Selected");
    EXPECT_EQ(responder.shown()[0].icon, MsgIcon::Information);
    EXPECT_FALSE(state.EnsemblePickerDone);

    // Once an interface is current, a double-click on it counts as OK: Done is set and Cancelled
    // is not.
    picker.lstInterfaceName->addItem("P1");
    picker.lstInterfaceName->setCurrentRow(0);
    picker.lstInterfaceName_DblClick();
    EXPECT_TRUE(state.EnsemblePickerDone && !state.EnsemblePickerCancelled);
    // InterfaceName returns the text of the current list item.
    EXPECT_EQ(picker.InterfaceName(), "P1");
    // Cleared so that the next check sees only what closing sets.
    state.EnsemblePickerDone = false;
    picker.show();
    picker.close();  // closing is Cancel
    EXPECT_TRUE(state.EnsemblePickerDone && state.EnsemblePickerCancelled);
}

// A stand-in Ensemble server: PostgreSQL folds the query's unquoted names to lower case.
// TimeCreated holds the server's own "yyyy-mm-dd hh:mm:ss" text. psqlODBC looks a called
// function up among the visible ones, so qm is on the search path.
const char* const kServerSql = R"(
ALTER ROLE ens SET search_path = "$user", public, qm;
SET ROLE ens;
CREATE SCHEMA ens; CREATE SCHEMA enslib_hl7; CREATE SCHEMA qm;
CREATE TABLE enslib_hl7.message (id integer PRIMARY KEY, name text, rawcontent text, whole text);
CREATE TABLE ens.messageheader (messagebodyid integer, sourceconfigname text,
                                targetconfigname text, timecreated text);
CREATE FUNCTION qm.listinterfaces() RETURNS TABLE (name text, description text, enabled integer,
                                                   businesstype integer) AS $$
  VALUES ('ADT_IN', 'a', 1, 1), ('ROUTER', 'b', 1, 2), ('LAB_OUT', 'c', 1, 3),
         ('ODD', 'd', 1, 4), ('RAD_IN', 'e', 1, 1), ('../../escaped', 'f', 1, 3)
$$ LANGUAGE sql;
CREATE SEQUENCE qm.growth;
CREATE FUNCTION qm.gethl7msg_gethl7(msgid text) RETURNS text AS $$
  SELECT CASE WHEN name = 'GROWING' THEN whole || repeat('g', nextval('qm.growth')::integer * 100000)
              ELSE whole END
  FROM enslib_hl7.message WHERE id = msgid::integer
$$ LANGUAGE sql;
INSERT INTO enslib_hl7.message VALUES
  (1, 'ADT_A01', 'MSH|1' || chr(13), NULL),
  (2, 'ACK', 'MSH|ack' || chr(13), NULL),
  (3, 'ADT_A08', 'MSH|two headers' || chr(13), NULL),
  (4, 'ADT_A01', NULL, NULL),
  (5, 'ADT_A01', 'MSH|' || repeat('5', 9994), 'not fetched'),
  (6, 'ADT_A01', 'MSH|' || repeat('6', 9995), 'MSH|' || repeat('6', 9995)),
  (7, 'ADT_A01', 'MSH|' || repeat('7', 9995), 'MSH|' || repeat('7', 11996)),
  (8, 'ADT_A01', 'MSH|' || repeat('8', 9995), ''),
  (9, 'ADT_A01', 'MSH|' || repeat('9', 9995), 'Z'),
  (10, 'ADT_A01', 'MSH|late', NULL),
  (11, 'ADT_A01', 'MSH|routed', NULL),
  (12, 'ADT_A01', 'MSH|escaped' || chr(13), NULL);
-- Long texts: RawContent holds their first 9,999 characters.
INSERT INTO enslib_hl7.message SELECT id, name, left(whole, 9999), whole FROM (VALUES
  (15, 'ADT_A01', rpad('MSH|^~\&|LONG|15', 99999, 'OBX|1|ED|PDF^^^Base64^JVBERi0xLjQK' || chr(13))),
  (16, 'ADT_A01', rpad('MSH|^~\&|LONG|16', 100000, 'OBX|1|ED|PDF^^^Base64^JVBERi0xLjQK' || chr(13))),
  (17, 'ADT_A01', rpad('MSH|^~\&|LONG|17', 150026, 'OBX|1|ED|PDF^^^Base64^JVBERi0xLjQK' || chr(13))),
  (18, 'ADT_A01', rpad('MSH|^~\&|LONG|18', 5000000, 'OBX|1|ED|PDF^^^Base64^JVBERi0xLjQK' || chr(13))),
  -- Longer each time it is asked for, as a driver would cut it.
  (19, 'GROWING', rpad('MSH|^~\&|LONG|19', 10000, 'OBX|1' || chr(13)))) AS t (id, name, whole);
INSERT INTO ens.messageheader VALUES
  (1, 'ADT_IN', 'ROUTER', '2024-02-01 07:05:09'), (2, 'ADT_IN', 'ROUTER', '2024-02-01 08:00:00'),
  (3, 'ADT_IN', 'ROUTER', '2024-02-01 09:00:00'), (3, 'ADT_IN', 'LAB_OUT', '2024-02-01 09:00:01'),
  (4, 'ADT_IN', 'ROUTER', '2024-02-02 00:00:00'), (5, 'ADT_IN', 'ROUTER', '2024-02-02 01:00:00'),
  (6, 'ADT_IN', 'ROUTER', '2024-02-02 02:00:00'), (7, 'ADT_IN', 'ROUTER', '2024-02-02 03:00:00'),
  (8, 'ADT_IN', 'ROUTER', '2024-02-02 04:00:00'), (9, 'ADT_IN', 'ROUTER', '2024-02-03 18:00:00'),
  (10, 'ADT_IN', 'ROUTER', '2024-02-03 18:00:01'), (11, 'RAD_IN', 'ADT_IN', '2024-02-02 05:00:00'),
  (12, 'RAD_IN', '../../escaped', '2024-02-02 06:00:00'),
  (15, 'ADT_IN', 'ROUTER', '2024-02-02 05:15:00'), (16, 'ADT_IN', 'ROUTER', '2024-02-02 05:16:00'),
  (17, 'ADT_IN', 'ROUTER', '2024-02-02 05:17:00'), (18, 'ADT_IN', 'ROUTER', '2024-02-02 05:18:00'),
  (1, 'ADT_IN', 'ROUTER', '2024-02-04 10:00:00'), (19, 'ADT_IN', 'ROUTER', '2024-02-04 11:00:00');
)";

// Texts beyond ASCII, one long; the LATIN1 database has RAD_IN's messages under a name beyond ASCII.
const char* const kStoredSql = R"(
SET client_encoding TO 'UTF8'; SET ROLE ens;
INSERT INTO enslib_hl7.message VALUES (13, 'ADT_A01', 'MSH|8859/1' || chr(13) || 'PID|1||2||Gößner^Zoë', NULL),
  (14, 'ADT_A01', 'MSH|' || repeat('ß', 9995), 'MSH|' || repeat('ü', 2));
INSERT INTO ens.messageheader VALUES (13, 'RAD_IN', 'X', '2024-02-02 07:00:00'), (14, 'RAD_IN', 'X', '2024-02-02 08:00:00');
)";

// The cluster, its databases and the data sources, made once for the process.
struct EnsembleServer {
    // Holds the ODBC data sources registered in this process; every AddDataSource below writes
    // into it.
    ScratchOdbc odbc;
    // The data source names as AddDataSource returns them. They stay empty when set-up stops
    // early.
    QString dsn, refusedDsn, downDsn, otherDriverDsn, latin1Dsn;
    // Empty when set-up succeeded. Otherwise REQUIRE_SERVER skips each server test and reports
    // this text.
    QString error;
    EnsembleServer()
    {
        // The cluster is shared by the whole process. If it could not start, its own error is kept
        // and no data source is made.
        auto& cluster = PostgresTestCluster::Instance();
        if (!cluster.Running()) {
            error = cluster.Error();
            return;
        }
        // Each step runs only if the ones before it succeeded. PostgreSQL requires template0 when
        // a new database's encoding differs from the default template's. The LATIN1 scripts run
        // with client_encoding UTF8, so the server converts their text into LATIN1, including the
        // RÖNTGEN name that replaces RAD_IN.
        if (!cluster.CreateUserAndDatabase("ens", "ens-pw", "ensdb")
            || !cluster.RunSql(kServerSql, "ensdb") || !cluster.RunSql(kStoredSql, "ensdb")
            || !cluster.RunSql("CREATE DATABASE enslatin1 OWNER ens ENCODING 'LATIN1' TEMPLATE template0 "
                               "LOCALE 'C';")
            || !cluster.RunSql(QString("SET client_encoding TO 'UTF8';" + QString(kServerSql) + kStoredSql)
                                   .replace("RAD_IN", "RÖNTGEN").toStdString(), "enslatin1")) {
            // One message covers every failing step.
            error = "cannot set up the database";
            return;
        }
        // The driver name each Ensemble data source is given. PlainPg is added without it, and the
        // picker test expects PlainPg to be missing from the list.
        const QString driver = "InterSystems ODBC";
        dsn = cluster.AddDataSource(odbc, "EnsProd", "ensdb", driver,
                                    {{"Username", "ens"}, {"Password", "ens-pw"}});
        // Same database with the wrong password, which gives the refused-logon message.
        refusedDsn = cluster.AddDataSource(odbc, "EnsRefused", "ensdb", driver,
                                           {{"Username", "ens"}, {"Password", "wrong"}});
        otherDriverDsn = cluster.AddDataSource(odbc, "PlainPg", "ensdb");
        latin1Dsn = cluster.AddDataSource(odbc, "EnsLatin1", "enslatin1", driver,
                                          {{"Username", "ens"}, {"Password", "ens-pw"}});
        // Listening on port 0 lets the system pick a free port.
        QTcpServer probe;  // a port nobody listens on once the probe is closed
        probe.listen(QHostAddress::LocalHost, 0);
        const int closedPort = probe.serverPort();
        probe.close();
        // Made directly in odbc with every key written out, since no database of the cluster
        // answers on this port.
        downDsn = odbc.AddDataSource(
            "EnsDown", driver,
            {{"Driver", driver}, {"Servername", "127.0.0.1"}, {"Port", QString::number(closedPort)},
             {"Database", "ensdb"}, {"Username", "ens"}, {"Password", "ens-pw"}});
    }
};

// A function-local static is built once, on the first call, and lives to the end of the process;
// C++ makes that first construction thread-safe.
EnsembleServer& Server()
{
    static EnsembleServer server;
    return server;
}

// GTEST_SKIP returns from the function it is written in, so this macro must be used in the test
// body itself. It expands to an unbraced if, written as a statement ending in a semicolon.
#define REQUIRE_SERVER()                                                                 \
    if (!Server().error.isEmpty())                                                       \
    GTEST_SKIP() << Server().error.toStdString()

// Works the picker while a load waits for it: each step runs once the load waits (the picker
// shows and is not done); after the last step, or 20 s at the latest, Cancel ends the load.
// The timer stops with the returned object.
std::unique_ptr<QTimer> DrivePicker(frmMain& window,
                                    std::vector<std::function<void(frmEnsembleInterfaces&)>> steps)
{
    // The timer fires every 10 ms. Destroying the returned timer disconnects the slot, and the
    // slot holds a reference to window, so window must outlive the timer.
    auto timer = std::make_unique<QTimer>();
    // Shared pointers keep the queue and the tick count alive inside the connected lambda for as
    // long as the connection lasts.
    auto queue = std::make_shared<std::deque<std::function<void(frmEnsembleInterfaces&)>>>(
        steps.begin(), steps.end());
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer.get(), &QTimer::timeout, [timer = timer.get(), queue, ticks, &window] {
        // Read afresh on each tick because the load creates the picker after the timer has
        // started, and removes it when done.
        frmEnsembleInterfaces* picker = window.EnsemblePicker;
        // 2000 ticks of 10 ms make the 20 s limit. Any picker that exists is then cancelled, even
        // a hidden or finished one.
        if (++*ticks > 2000) {
            if (picker)
                picker->cmdCommand_Click(1);
            timer->stop();
            return;
        }
        // Waits while no picker exists, while it is hidden, or after OK. Only a picker that is
        // shown and waiting again takes the next step.
        if (!picker || !picker->isVisible() || window.Ensemble.EnsemblePickerDone)
            return;
        // Once every step has run, the next time the picker waits it is cancelled, which ends the
        // load.
        if (queue->empty()) {
            picker->cmdCommand_Click(1);
            timer->stop();
            return;
        }
        // The step leaves the queue before it runs. A tick that arrives while the step is still
        // running then takes the next step and never repeats this one.
        auto step = std::move(queue->front());
        queue->pop_front();
        step(*picker);
    });
    // The first tick comes once control returns to an event loop.
    timer->start(10);
    return timer;
}

// Picks the data source by its exact name, which lists its interfaces, then the type, which lists
// them again for that type. It then makes the named interface current and sets the user range.
void Choose(frmEnsembleInterfaces& picker, const QString& dsn, QRadioButton* type,
            const QString& name)
{
    const auto found = picker.lstDSNs->findItems(dsn, Qt::MatchExactly);
    // An ASSERT in this void helper returns from Choose only. The load goes on, and the test's own
    // checks then fail.
    ASSERT_EQ(found.size(), 1);
    // The current item is set before the handler is called, as a real click would leave it.
    picker.lstDSNs->setCurrentItem(found[0]);
    picker.lstDSNs_Click();
    type->click();
    const auto interfaces = picker.lstInterfaceName->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(interfaces.size(), 1);
    picker.lstInterfaceName->setCurrentItem(interfaces[0]);
    // The range runs from 2024-02-01 07:05:09 to 2024-02-03 18:00:00. BETWEEN includes both ends,
    // so header 1 at exactly the start and header 9 at exactly the end are in. Header 10 at
    // 18:00:01 and the 2024-02-04 headers fall outside.
    picker.dateStartDate->setDate(QDate(2024, 2, 1));
    picker.dateStartTime->setTime(QTime(7, 5, 9));
    picker.dateStopDate->setDate(QDate(2024, 2, 3));
    picker.DateStopTime->setTime(QTime(18, 0, 0));
}

// The text of every row of a list widget, in row order.
QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

TEST(EnsembleServer, PickerListsDataSourcesAndInterfaces)
{
    // Skips the test when the server could not be set up.
    REQUIRE_SERVER();
    const EnsembleServer& s = Server();
    platform::ScriptedResponder responder;
    EnsembleState state;
    frmEnsembleInterfaces picker(state, responder);
    const QStringList dsns = Lines(picker.lstDSNs);
    // The down source is listed even though nothing answers on its port. PlainPg, which has no
    // such driver, is not.
    EXPECT_TRUE(dsns.contains(s.dsn) && dsns.contains(s.downDsn));
    EXPECT_FALSE(dsns.contains(s.otherDriverDsn));
    EXPECT_TRUE(platform::IsEnsembleOdbcDriverInstalled());
    {
        // Start-up enables the command and its toolbar button when such a data source exists.
        test::MainWindowFixture f;
        f.window->Form_Load();
        EXPECT_TRUE(f.window->mnuOpenFromEnsemble->isEnabled());
        EXPECT_TRUE(f.window->tbarButtons[18]->isEnabled());
    }

    // value(0) gives a null item when the name is missing, which leaves no current item.
    picker.lstDSNs->setCurrentItem(picker.lstDSNs->findItems(s.dsn, Qt::MatchExactly).value(0));
    picker.lstDSNs_Click();
    // The click stores the chosen source in the shared state that later loads use.
    EXPECT_EQ(state.EnsembleDSN, s.dsn);
    // From qm.listinterfaces, business type 1 lists ADT_IN and RAD_IN as services, type 2 lists
    // ROUTER as a process, and type 3 lists LAB_OUT and ../../escaped as operations. ODD, of type
    // 4, is in none of the lists.
    const struct {
        QRadioButton* option;
        QStringList names;
    } cases[] = {{picker.optBusinessProcesses, {"ROUTER"}},
                 {picker.optBusinessOperations, {"LAB_OUT", "../../escaped"}},
                 {picker.optBusinessServices, {"ADT_IN", "RAD_IN"}}};
    for (const auto& c : cases) {
        c.option->click();
        // Names keep the order the function returns them in, and the first one becomes current.
        EXPECT_EQ(Lines(picker.lstInterfaceName), c.names);
        EXPECT_EQ(picker.lstInterfaceName->currentRow(), 0);
    }
    // Listing from the working source shows no box.
    EXPECT_TRUE(responder.shown().empty());

    // A failure to reach the server and a refused logon give different texts, each naming the data
    // source.
    const struct {
        QString dsn;
        QString text;
    } failures[] = {{s.downDsn, "Can't connect to Cache DSN '" + s.downDsn + "'"},
                    {s.refusedDsn, "The Cache DSN '" + s.refusedDsn + "' refused the logon."}};
    for (const auto& f : failures) {
        // Cleared for each case, so each sees only its own box.
        responder.Clear();
        state.EnsembleDSN = f.dsn;
        // Lists directly for the source just stored; a failure leaves the list empty.
        picker.GetInterfaceList();
        EXPECT_EQ(picker.lstInterfaceName->count(), 0);
        ASSERT_EQ(responder.shown().size(), 1u);
        EXPECT_EQ(responder.shown()[0].text, f.text);
    }
}

TEST(EnsembleServer, LoadReadsEveryMessageOfTheInterface)
{
    REQUIRE_SERVER();
    const EnsembleDialectFilter dialect;
    // Row 5's text is 9,998 characters, under the cut-short length. So its RawContent is taken as
    // it is, and the 'not fetched' text is never read.
    const std::string m5 = "MSH|" + std::string(9994, '5');
    // Row 6 is exactly 9,999 characters, so its whole text is asked for; that whole text equals
    // the stored prefix.
    const std::string m6 = "MSH|" + std::string(9995, '6');
    // Row 7 stores 9,999 characters of a 12,000-character text, so only the whole-text call gives
    // all 12,000.
    const std::string m7 = "MSH|" + std::string(11996, '7');
    // The long texts as the stand-in builds them (rpad).
    const auto longText = [](const std::string& id, size_t length) {
        std::string text = "MSH|^~\\&|LONG|" + id;
        while (text.size() < length)
            text += "OBX|1|ED|PDF^^^Base64^JVBERi0xLjQK\r";
        text.resize(length);
        return text;
    };
    // Lengths from 99,999 to 5,000,000 characters, each of which must come back in full.
    const std::string l15 = longText("15", 99999), l16 = longText("16", 100000),
                      l17 = longText("17", 150026), l18 = longText("18", 5000000);
    const struct {
        bool target;  // an operation or process: matched on the target
        QString name;
        std::vector<std::string> records;  // in id order
        QString file;  // the records' file in the temp folder
        bool latin1 = false;  // from the LATIN1 database
    } cases[] = {
        // Texts as the database holds them: UTF-8 here, Latin-1 there.
        {false, "RAD_IN", {"MSH|routed", "MSH|escaped\r", "MSH|8859/1\rPID|1||2||G\xC3\xB6\xC3\x9Fner^Zo\xC3\xAB",
                           "MSH|\xC3\xBC\xC3\xBC"}, "RAD_IN.dat"},
        {false, "RÖNTGEN", {"MSH|routed", "MSH|escaped\r", "MSH|8859/1\rPID|1||2||G\xF6\xDFner^Zo\xEB", "MSH|\xFC\xFC"},
         "RÖNTGEN.dat", true},
        // Not the ACK, the late one nor RAD_IN's; message 3 once for its two headers; NULL and a
        // procedure result of 0 or 1 character give "".
        {false, "ADT_IN", {"MSH|1\r", "MSH|two headers\r", "", m5, m6, m7, "", "", l15, l16, l17, l18},
         "ADT_IN.dat"},
        {true, "ROUTER", {"MSH|1\r", "MSH|two headers\r", "", m5, m6, m7, "", "", l15, l16, l17, l18},
         "ROUTER.dat"},
        {true, "LAB_OUT", {"MSH|two headers\r"}, "LAB_OUT.dat"},
        // A name that would climb out of the temp folder is cleaned as a remote file name is.
        {true, "../../escaped", {"MSH|escaped\r"}, "..-..-escaped.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        MainWindowFixture f;
        // One step: choose, then press OK. If the picker waits again afterwards, the empty queue
        // makes the driver cancel.
        const auto driver = DrivePicker(*f.window, {[&](frmEnsembleInterfaces& picker) {
                        Choose(picker, c.latin1 ? Server().latin1Dsn : Server().dsn,
                               !c.target                ? picker.optBusinessServices
                               : c.name == "ROUTER" ? picker.optBusinessProcesses
                                                    : picker.optBusinessOperations,
                               c.name);
                        picker.cmdCommand_Click(0);
                    }});
        // Returns only once the load has finished; the timer drives the picker in the meantime.
        f.window->mnuOpenFromEnsemble_Click();
        EXPECT_TRUE(f.responder.shown().empty());
        // The picker is gone once the load is done, so the guarded pointer reads null.
        EXPECT_TRUE(f.window->EnsemblePicker.isNull());
        const auto& records = f.state.records;
        // RecordCount is the number of messages. Records keeps slot 0 unused and has room after
        // the last record: its size is the count plus 100.
        ASSERT_EQ(records.RecordCount, static_cast<int32_t>(c.records.size()));
        EXPECT_EQ(records.Records.size(), c.records.size() + 100);
        // Slots 1 to RecordCount hold the loaded texts.
        std::vector<std::string> loaded(records.Records.begin() + 1,
                                        records.Records.begin() + 1 + records.RecordCount);
        std::vector<std::string> expected = c.records;
        std::sort(loaded.begin(), loaded.end());  // the server decides the order
        std::sort(expected.begin(), expected.end());
        // Byte for byte, told by length: a text of megabytes is not printed.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(loaded[i] == expected[i])
                << "expected " << expected[i].size() << " bytes: " << expected[i].substr(0, 20)
                << ", loaded " << loaded[i].size() << " bytes: " << loaded[i].substr(0, 20);
        // The window title and the current file both take the interface name. The file lies in the
        // temp folder under the case's file name.
        EXPECT_EQ(f.window->windowTitle(), "Quillon - Data from " + c.name);
        EXPECT_EQ(f.state.session.CurrentFileName, f.state.folders.TempFolder + c.file);
        ExpectSaveStaysInTheTempFolder(f);
    }
}

TEST(EnsembleServer, FailuresLeaveTheRecords)
{
    REQUIRE_SERVER();
    const EnsembleDialectFilter dialect;
    const EnsembleServer& s = Server();
    // Builds a step that puts a single name in the list and sets the user range to the whole of
    // one day. It then sets the source and presses OK, all without listing from the server.
    const auto pick = [](QString dsn, QString name, QDate day) {
        return [=](frmEnsembleInterfaces& picker) {
            picker.lstInterfaceName->clear();
            picker.lstInterfaceName->addItem(name);
            picker.lstInterfaceName->setCurrentRow(0);
            picker.optDateTimeRange[1]->setChecked(true);
            picker.dateStartDate->setDate(day);
            picker.dateStopDate->setDate(day);
            picker.DateStopTime->setTime(QTime(23, 59, 59));
            // The data source as a click on it sets it, without listing again.
            static_cast<frmMain*>(picker.parentWidget())->Ensemble.EnsembleDSN = dsn;
            picker.cmdCommand_Click(0);
        };
    };
    // Runs when the picker shows again after a failed load. It checks that the chosen interface is
    // still current, then Cancel ends the load.
    const auto cancelled = [](frmEnsembleInterfaces& picker) {
        EXPECT_EQ(picker.InterfaceName(), "ADT_IN");  // the choices kept for another try
        picker.cmdCommand_Click(1);
    };
    // 2023-01-01 has no headers, the down source cannot connect, and the refused source fails its
    // logon. On 2024-02-04, message 19 grows by 100,000 characters on each whole-text call, so no
    // read of it ever comes back complete. With no steps, the first wait is cancelled.
    const struct {
        const char* what;
        std::vector<std::function<void(frmEnsembleInterfaces&)>> steps;
        QStringList messages;
    } cases[] = {
        {"no rows", {pick(s.dsn, "ADT_IN", QDate(2023, 1, 1)), cancelled},
         {"There are no HL7 messages in ADT_IN during that time frame."}},
        {"cannot connect", {pick(s.downDsn, "ADT_IN", QDate(2024, 2, 2)), cancelled},
         {"Can't connect to Cache."}},
        {"logon refused", {pick(s.refusedDsn, "ADT_IN", QDate(2024, 2, 2))},
         {"The Cache DSN '" + s.refusedDsn + "' refused the logon."}},
        // A text the driver still gives cut short, however large the room: nothing is loaded.
        {"cut by the driver", {pick(s.dsn, "ADT_IN", QDate(2024, 2, 4))},
         {"The message 19 could not be read whole: the database driver gave only part of its text. "
          "Nothing was loaded."}},
        {"cancel", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowFixture f;
        // A record shown before the load, with its own title, that every case must leave in place.
        DatabaseMessages earlier;
        earlier.Add("MSH|OLD\r");
        f.window->ShowDatabaseRecords(std::move(earlier), "Earlier");
        // Kept in a named variable so the timer runs until the end of this loop pass.
        const auto driver = DrivePicker(*f.window, c.steps);
        f.window->mnuOpenFromEnsemble_Click();
        QStringList messages;
        for (const auto& shown : f.responder.shown())
            messages << shown.text;
        // Every box the case showed, in order; the cancel case shows none.
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(f.state.records.RecordCount, 1);
        EXPECT_EQ(f.state.records.Records[1], "MSH|OLD\r");
        EXPECT_EQ(f.window->windowTitle(), "Quillon - Data from Earlier");
        // Deletes any picker still alive before the next case. When the guarded pointer is null
        // this deletes nullptr, which does nothing.
        delete f.window->EnsemblePicker.data();
    }
}

}  // namespace
}  // namespace quillon::test
