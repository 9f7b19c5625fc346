// The settings store, the reading rules of the program's settings, start-up's reading and the
// main window's options.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/inotify.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "TestSupport.h"
#include "app/Settings.h"
#include "platform/QtDialogs.h"
#include "platform/SettingsStore.h"

namespace quillon {
namespace {

using platform::SettingsStore;
using test::MainWindowFixture;
using test::ReadBytes;
using test::WriteBytes;

// The application name passed first to every store call in these tests. Names compare without
// letter case, so a call filed under the same name in capitals reaches the same settings. The
// file's headers join it to the section with a backslash, as in [App\Section].
const QString App = QStringLiteral("Quillon");
// A default no stored value equals, to tell "absent" from "empty".
const QString Absent = QStringLiteral("<absent>");

// Gives each test its own temporary folder and a store already opened on a settings file inside
// it. Members initialise in declaration order, so dir must stay above path: path is built from
// dir.filePath and would use an unmade folder if the two were swapped.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file does not exist yet; SetUp still expects Open to succeed on it.
    QString path = dir.filePath(QStringLiteral("Quillon.settings"));
    SettingsStore store;
    // ASSERT ends the test at once if the store cannot open, so later checks never run against an
    // unopened store.
    void SetUp() override { ASSERT_TRUE(store.Open(path)); }
    // Reads through a second store opened afresh on the same path. The answer must therefore come
    // from what reached the file, not from the first store's memory. It returns Absent when the
    // setting is missing.
    QString Reopened(const QString& section, const QString& key)
    {
        SettingsStore again;
        EXPECT_TRUE(again.Open(path));
        return again.Get(App, section, key, Absent);
    }
};

// ---------------------------------------------------------------- store: values and names

struct ValueCase {
    const char* what;
    QString value;
};
// gtest finds this overload by argument-dependent lookup and uses it to name a case in failure
// output. Printing only the label keeps raw line breaks and bytes above 0x7F out of the test's
// name.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.what;
}

// Joins the store fixture with a parameter so that each ValueCase runs on a fresh file.
class StoreValueRoundTrip : public StoreTest, public ::testing::WithParamInterface<ValueCase> {};

// The value goes to key 0 and a plain neighbour to key 1 right after it. The value is then checked
// three ways: in memory, read back from the file, and by making sure the neighbour survived.
TEST_P(StoreValueRoundTrip, ComesBackExactlyFromTheFile)
{
    const QString& value = GetParam().value;
    ASSERT_TRUE(store.Save(App, QStringLiteral("S"), QStringLiteral("0"), value));
    // A neighbour after it must not be swallowed by the value's continuation lines.
    ASSERT_TRUE(store.Save(App, QStringLiteral("S"), QStringLiteral("1"), QStringLiteral("next")));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("0")), value);
    EXPECT_EQ(Reopened(QStringLiteral("S"), QStringLiteral("0")), value);
    EXPECT_EQ(Reopened(QStringLiteral("S"), QStringLiteral("1")), QStringLiteral("next"));
}

// Each value holds characters that a line-based key=value file could misread: backslashes,
// including one at the end, commas and equals signs, bracketed text that looks like a section
// header, leading and trailing blanks, line breaks of every kind, a leading ';', percent signs,
// and characters above 0x7F both inside and outside Latin-1. The hand-written file test shows a
// line starting with '>' continuing the previous value after a line feed. So a value that itself
// starts with '>' or holds '<' must still come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Awkward, StoreValueRoundTrip,
    ::testing::Values(ValueCase{"backslashes", QStringLiteral("C:\\x\\y")},
                      ValueCase{"trailing backslash", QStringLiteral("C:\\data\\")},
                      ValueCase{"commas", QStringLiteral("a,b,c")},
                      ValueCase{"equals signs", QStringLiteral("k=v==w")},
                      ValueCase{"header-like", QStringLiteral("[Quillon\\Other]")},
                      ValueCase{"blanks at both ends", QStringLiteral("  padded\t ")},
                      ValueCase{"empty", QString()},
                      ValueCase{"line feed", QStringLiteral("one\ntwo")},
                      ValueCase{"all line breaks", QStringLiteral("\r\na\rb\n\n")},
                      ValueCase{"continuation signs", QStringLiteral(">x\n<y")},
                      ValueCase{"comment sign", QStringLiteral(";not a comment")},
                      ValueCase{"percent escapes", QStringLiteral("%41%%")},
                      ValueCase{"Latin-1", QString::fromLatin1("M\xfcller \xe9\xa0\xff\xa7")},
                      ValueCase{"beyond Latin-1", QStringLiteral("\u20ac \u65e5")}));

// Shows that values are stored without escaping. The key's whole line must appear in the file
// exactly as key=value, with the backslashes, the comma, the equals sign and the bracket left as
// they were.
TEST_F(StoreTest, ValuesAreWrittenUnescaped)
{
    store.Save(App, QStringLiteral("LastFileOpenPath"), QStringLiteral("0"),
               QStringLiteral("C:\\x\\y,=["));
    // The leading line feed in the search text ties the match to the start of a line. The file's
    // contents are printed if the check fails.
    EXPECT_NE(ReadBytes(path).find("\n0=C:\\x\\y,=[\n"), std::string::npos) << ReadBytes(path);
}

// A section and key pair whose names hold characters the file's header or key=value syntax could
// misread.
struct NameCase {
    QString section;
    QString key;
};
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.section.toStdString() << " / " << c.key.toStdString();
}

// Joins the store fixture with a NameCase parameter.
class StoreNameRoundTrip : public StoreTest, public ::testing::WithParamInterface<NameCase> {};

// Saves under the awkward names, then adds a plain section after them. Both are read back from the
// file, so an odd name can neither lose its own value nor spill into the next section.
TEST_P(StoreNameRoundTrip, NamesTheSameSettingAfterReopening)
{
    const NameCase& c = GetParam();
    ASSERT_TRUE(store.Save(App, c.section, c.key, QStringLiteral("v")));
    ASSERT_TRUE(store.Save(App, QStringLiteral("After"), QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_EQ(Reopened(c.section, c.key), QStringLiteral("v"));
    EXPECT_EQ(Reopened(QStringLiteral("After"), QStringLiteral("k")), QStringLiteral("w"));
}

// The cases cover brackets in the section and key, a backslash in the section (the same sign that
// joins application and section in a header), '=' in a key, a blank-padded section, keys that
// start with '>' or ';', percent text, a character outside ASCII and a line break inside a key.
INSTANTIATE_TEST_SUITE_P(Awkward, StoreNameRoundTrip,
                         ::testing::Values(NameCase{QStringLiteral("a]b"), QStringLiteral("[k]")},
                                           NameCase{QStringLiteral("x\\y"), QStringLiteral("k=1")},
                                           NameCase{QStringLiteral(" s "), QStringLiteral(">k")},
                                           NameCase{QStringLiteral("%20"), QStringLiteral(";k")},
                                           NameCase{QStringLiteral("Stra\u00dfe"),
                                                    QStringLiteral("line\nbreak")}));

// ---------------------------------------------------------------- store: look-ups

TEST_F(StoreTest, AbsentSettingsAnswerTheDefault)
{
    // One stored setting, so the look-ups below miss by key, by section and by application.
    store.Save(App, QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("x"));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("1"), Absent), Absent);
    EXPECT_EQ(store.Get(App, QStringLiteral("T"), QStringLiteral("0"), Absent), Absent);
    EXPECT_EQ(store.Get(QStringLiteral("Other"), QStringLiteral("S"), QStringLiteral("0"), Absent),
              Absent);
    // Without a default argument, a missing setting answers an empty QString.
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("1")), QString());
}

// The second Save spells all three names in other capitals and replaces the first value instead of
// adding another. The file and GetAllSettings still show the case first used.
TEST_F(StoreTest, NamesCompareWithoutLetterCaseAndKeepTheirFirstCase)
{
    store.Save(App, QStringLiteral("ExportReports"), QStringLiteral("ReportFontName"),
               QStringLiteral("Arial"));
    store.Save(QStringLiteral("QUILLON"), QStringLiteral("EXPORTREPORTS"),
               QStringLiteral("reportfontname"), QStringLiteral("Tahoma"));
    EXPECT_EQ(Reopened(QStringLiteral("exportREPORTS"), QStringLiteral("REPORTFONTNAME")),
              QStringLiteral("Tahoma"));
    // GetAllSettings returns pairs whose first member is the key name. A size of one shows that
    // the capitalised save did not create a duplicate key.
    const auto all = store.GetAllSettings(App, QStringLiteral("exportreports"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, QStringLiteral("ReportFontName"));
    EXPECT_NE(ReadBytes(path).find("[Quillon\\ExportReports]"), std::string::npos);
}

// DeleteSetting and DeleteSection match the section without letter case. DeleteSection also
// reports success for a section that was never stored. Neighbouring keys and other sections stay
// as they were.
TEST_F(StoreTest, DeletingRemovesOneKeyOrAWholeSection)
{
    // Each key stores its own name as its value, so key 2 reading "2" shows the right entry
    // survived.
    for (const char* key : {"0", "1", "2"})
        store.Save(App, QStringLiteral("MRUFiles"), QLatin1String(key), QLatin1String(key));
    store.Save(App, QStringLiteral("Other"), QStringLiteral("0"), QStringLiteral("kept"));
    EXPECT_TRUE(store.DeleteSetting(App, QStringLiteral("mrufiles"), QStringLiteral("1")));
    EXPECT_EQ(Reopened(QStringLiteral("MRUFiles"), QStringLiteral("1")), Absent);
    EXPECT_EQ(Reopened(QStringLiteral("MRUFiles"), QStringLiteral("2")), QStringLiteral("2"));
    EXPECT_TRUE(store.DeleteSection(App, QStringLiteral("MRUFILES")));
    EXPECT_TRUE(store.DeleteSection(App, QStringLiteral("Never there")));
    EXPECT_TRUE(store.GetAllSettings(App, QStringLiteral("MRUFiles")).empty());
    EXPECT_EQ(Reopened(QStringLiteral("MRUFiles"), QStringLiteral("0")), Absent);
    EXPECT_EQ(Reopened(QStringLiteral("Other"), QStringLiteral("0")), QStringLiteral("kept"));
}

// ---------------------------------------------------------------- store: the file

TEST_F(StoreTest, TwoStoresOnOneFileKeepEachOthersWrites)
{
    // Two stores share one file and save in turn, A, then B, then C. The first store never read B
    // before saving C, yet the test requires all three values to be in the file, so a save must
    // not drop what another store wrote in the meantime.
    SettingsStore second;
    ASSERT_TRUE(second.Open(path));
    ASSERT_TRUE(store.Save(App, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("1")));
    ASSERT_TRUE(second.Save(App, QStringLiteral("B"), QStringLiteral("0"), QStringLiteral("2")));
    ASSERT_TRUE(store.Save(App, QStringLiteral("C"), QStringLiteral("0"), QStringLiteral("3")));
    EXPECT_EQ(Reopened(QStringLiteral("A"), QStringLiteral("0")), QStringLiteral("1"));
    EXPECT_EQ(Reopened(QStringLiteral("B"), QStringLiteral("0")), QStringLiteral("2"));
    EXPECT_EQ(Reopened(QStringLiteral("C"), QStringLiteral("0")), QStringLiteral("3"));
}

// Batch works by scope. Saves and deletes made while one is alive show up in Get at once. The file
// only changes when the outermost Batch is destroyed; ending an inner one writes nothing.
TEST_F(StoreTest, ChangesInABatchReachTheFileWhenTheOutermostBatchEnds)
{
    ASSERT_TRUE(store.Save(App, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("old")));
    ASSERT_TRUE(store.Save(App, QStringLiteral("B"), QStringLiteral("0"), QStringLiteral("gone")));
    const std::string before = ReadBytes(path);
    {
        const SettingsStore::Batch outer(store);
        {
            // The inner batch closes here, but the check below must still find the file
            // byte-for-byte as it was before the outer batch.
            const SettingsStore::Batch inner(store);
            EXPECT_TRUE(
                store.Save(App, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("new")));
            EXPECT_TRUE(store.DeleteSection(App, QStringLiteral("B")));
        }
        EXPECT_TRUE(store.Save(App, QStringLiteral("C"), QStringLiteral("0"), QStringLiteral("3")));
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(store.Get(App, QStringLiteral("A"), QStringLiteral("0")), QStringLiteral("new"));
    }
    // Once the outer batch ends, the replaced value, the deleted section and the added section all
    // reach the file together.
    EXPECT_EQ(Reopened(QStringLiteral("A"), QStringLiteral("0")), QStringLiteral("new"));
    EXPECT_EQ(Reopened(QStringLiteral("B"), QStringLiteral("0")), Absent);
    EXPECT_EQ(Reopened(QStringLiteral("C"), QStringLiteral("0")), QStringLiteral("3"));
}

// A store that was never opened still accepts Save and answers Get from memory, and IsOpen stays
// false. Open then replaces that memory with the file's contents, so the in-memory S is gone and
// the file's T appears.
TEST_F(StoreTest, OpeningReplacesWhatAnUnopenedStoreHeld)
{
    SettingsStore fresh;
    EXPECT_TRUE(fresh.Save(App, QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("mem")));
    EXPECT_EQ(fresh.Get(App, QStringLiteral("S"), QStringLiteral("0")), QStringLiteral("mem"));
    EXPECT_FALSE(fresh.IsOpen());
    store.Save(App, QStringLiteral("T"), QStringLiteral("0"), QStringLiteral("file"));
    ASSERT_TRUE(fresh.Open(path));
    EXPECT_EQ(fresh.Get(App, QStringLiteral("S"), QStringLiteral("0"), Absent), Absent);
    EXPECT_EQ(fresh.Get(App, QStringLiteral("T"), QStringLiteral("0")), QStringLiteral("file"));
}

// Reading tolerates CRLF line ends and skips a ';' comment line, a key=value line before any
// header and a line with no '='. A '>' line adds to the previous value after a line feed, so b
// becomes x\y, a line feed, then z. A header missing its ']' does not open a section, and c=lost
// does not land in S either.
TEST_F(StoreTest, HandWrittenFileWithWindowsLineEndsAndStrayLinesReads)
{
    WriteBytes(path,
               "; a comment\r\nstray=before any header\r\n[Quillon\\S]\r\na=1\r\nno equals "
               "sign\r\nb=x\\y\r\n>z\r\n[broken header\r\nc=lost\r\n");
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("b")), QStringLiteral("x\\y\nz"));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("c"), Absent), Absent);
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("stray"), Absent), Absent);
}

// A file whose bytes are not valid UTF-8 is read one character per byte. A byte above 0x7F becomes
// the character with the same code, matching QString::fromLatin1.
TEST_F(StoreTest, FileInAnotherEncodingReadsOneCharacterAByte)
{
    WriteBytes(path, "[Quillon\\S]\nname=M\xfcller\n");
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("name")),
              QString::fromLatin1("M\xfcller"));
}

// makePath sets up an unwritable situation inside the given folder and returns the settings path
// to use.
struct UnwritableCase {
    const char* what;
    QString (*makePath)(const QTemporaryDir&);
};
void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.what;
}

// Not derived from StoreTest, because each case builds its own path and the fixture's SetUp would
// open a different file.
class UnwritableStore : public ::testing::TestWithParam<UnwritableCase> {};

// The file's bytes are read before the store touches it. Open's result is ignored because it
// differs between the cases.
TEST_P(UnwritableStore, SaveReportsFailureAndKeepsTheValueInMemory)
{
    QTemporaryDir dir;
    const QString path = GetParam().makePath(dir);
    const std::string before = ReadBytes(path);
    SettingsStore store;
    store.Open(path);
    // Save reports false when the file cannot be written, but Get still answers the new value from
    // memory.
    EXPECT_FALSE(store.Save(App, QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("v")));
    EXPECT_EQ(store.Get(App, QStringLiteral("S"), QStringLiteral("0")), QStringLiteral("v"));
    // Saving the same value again still tries the file, and still fails.
    EXPECT_FALSE(store.Save(App, QStringLiteral("S"), QStringLiteral("0"), QStringLiteral("v")));
    // A failed save leaves the file exactly as it was.
    EXPECT_EQ(ReadBytes(path), before);
}

// Two ways to fail: a settings path whose parent folder is really a plain file, and an existing
// file with its write permission removed.
INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableStore,
    ::testing::Values(UnwritableCase{"folder is a file",
                                     [](const QTemporaryDir& d) {
                                         WriteBytes(d.filePath(QStringLiteral("plain")), "x");
                                         return d.filePath(
                                             QStringLiteral("plain/Quillon.settings"));
                                     }},
                      UnwritableCase{"read-only file", [](const QTemporaryDir& d) {
                                         const QString p =
                                             d.filePath(QStringLiteral("Quillon.settings"));
                                         WriteBytes(p, "[Quillon\\S]\n0=old\n");
                                         // Only read bits for owner and group are set, so nobody
                                         // has write permission.
                                         QFile::setPermissions(p,
                                                               QFile::ReadOwner | QFile::ReadGroup);
                                         return p;
                                     }}));

// DefaultPath puts the file directly in the folder named by the environment variable; its trailing
// slash does not double. With the variable unset, the path ends in a fixed subfolder plus the file
// name.
TEST(SettingsStorePath, FollowsQuillonHome)
{
    const QByteArray saved = qgetenv("QUILLON_HOME");
    qputenv("QUILLON_HOME", "/scratch/home/");
    EXPECT_EQ(SettingsStore::DefaultPath(), QStringLiteral("/scratch/home/Quillon.settings"));
    qunsetenv("QUILLON_HOME");
    EXPECT_TRUE(
        SettingsStore::DefaultPath().endsWith(QStringLiteral("/Marrowby/Quillon.settings")));
    // Restores the variable for later tests, but only if it held a non-empty value before.
    if (!saved.isEmpty())
        qputenv("QUILLON_HOME", saved);
}

// ---------------------------------------------------------------- reading rules

struct RuleCase {
    const char* text;
    bool isTrueText;
    double leadingNumber;
    // The expected TruthValue; nullopt means the text is not read as true or false at all.
    std::optional<bool> truth;
    // The expected WholeNumber16; nullopt means the text is not a 16-bit whole number.
    std::optional<int16_t> whole;
};
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ReadingRules : public ::testing::TestWithParam<RuleCase> {};

// Runs all four reading functions on one text and checks each against its column in the case.
TEST_P(ReadingRules, OfOneText)
{
    const RuleCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(IsTrueText(text), c.isTrueText);
    EXPECT_EQ(LeadingNumber(text), c.leadingNumber);
    EXPECT_EQ(TruthValue(text), c.truth);
    EXPECT_EQ(WholeNumber16(text), c.whole);
}

// Shorthand that keeps the case table on a few lines.
constexpr std::nullopt_t none = std::nullopt;
// IsTrueText accepts only "true" in any letter case, with no blanks. LeadingNumber reads a numeric
// prefix, skipping leading blanks: "12abc" gives 12, ".5x" gives 0.5, and "" or "yes" gives 0.
// TruthValue takes the words true or false even with blanks, or a whole-text number where any
// non-zero value is true. WholeNumber16 needs the whole text to be a number and rounds halves to
// even: 10.5 gives 10, 11.5 gives 12, -2.5 gives -2, 9.75 gives 10. The range check comes after
// rounding, so 32767.4 fits but 32767.5 would round to 32768 and is rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadingRules,
    ::testing::Values(
        RuleCase{"TRUE", true, 0, true, none}, RuleCase{"true", true, 0, true, none},
        RuleCase{"False", false, 0, false, none}, RuleCase{" True ", false, 0, true, none},
        RuleCase{"-1", false, -1, true, int16_t{-1}}, RuleCase{"0", false, 0, false, int16_t{0}},
        RuleCase{"", false, 0, none, none}, RuleCase{"yes", false, 0, none, none},
        RuleCase{"12abc", false, 12, none, none},
        RuleCase{" 9.75 ", false, 9.75, true, int16_t{10}},
        RuleCase{"10.5", false, 10.5, true, int16_t{10}},
        RuleCase{"11.5", false, 11.5, true, int16_t{12}},
        RuleCase{"-2.5", false, -2.5, true, int16_t{-2}},
        RuleCase{"1e1", false, 10, true, int16_t{10}}, RuleCase{".5x", false, 0.5, none, none},
        RuleCase{"32767.4", false, 32767.4, true, int16_t{32767}},
        RuleCase{"32767.5", false, 32767.5, true, none},
        RuleCase{"-32768", false, -32768, true, int16_t{-32768}}));

// ---------------------------------------------------------------- start-up's reading

struct StartupFixture {
    // A plain struct rather than a gtest fixture, so each test and each parameterised case builds
    // its own temporary folder and state.
    QTemporaryDir dir;
    AppState st;
    StartupFixture()
    {
        // The data folder ends in '/'. The defaults below compare whole paths against it.
        st.folders.DataFolder = dir.filePath(QStringLiteral("Data/"));
        st.settings.Open(dir.filePath(QStringLiteral("Quillon.settings")));
    }
    // Most of start-up's settings keep their single value under key "0", hence the default key.
    void Put(const char* section, const char* value, const char* key = "0")
    {
        st.settings.Save(App, QLatin1String(section), QLatin1String(key), QString::fromUtf8(value));
    }
    // Reads through a separate store so that the answer is what start-up wrote to the file; Absent
    // means it wrote nothing there.
    QString Stored(const char* section, const char* key = "0")
    {
        SettingsStore file;
        file.Open(st.settings.Path());
        return file.Get(App, QLatin1String(section), QLatin1String(key), Absent);
    }
};

// An empty store gives every default: report font Courier New at 10, all logging off, envelope
// characters 11, 13 and 28, both last folders set to the data folder, and envelopes off. Start-up
// also writes the first-run defaults to the file.
TEST(StartupSettings, EmptyStoreGivesEveryDefaultAndWritesTheFirstRunDefaults)
{
    StartupFixture f;
    ReadStartupSettings(f.st);
    const AppState& st = f.st;
    EXPECT_EQ(st.options.ReportFontName, QStringLiteral("Courier New"));
    EXPECT_EQ(st.options.ReportFontSize, 10);
    EXPECT_FALSE(st.trace.LogTCPIP || st.trace.LogMessage || st.trace.LogMessageASCII);
    EXPECT_EQ(st.trace.LogFilename, QStringLiteral("LOG_%D.txt"));
    EXPECT_EQ(st.envelope.StartOfBlockChar, 11);
    EXPECT_EQ(st.envelope.EndOfBlockChar, 13);
    EXPECT_EQ(st.envelope.EndOfDataChar, 28);
    EXPECT_EQ(st.options.LastFileOpenPath, st.folders.DataFolder);
    EXPECT_EQ(st.options.LastFileSavePath, st.folders.DataFolder);
    EXPECT_FALSE(st.options.DiskUseEnvelope || st.options.FtpUseEnvelope);

    // Only three of the ten entries are given; the other seven are empty QStrings.
    const std::array<QString, 10> extensions = {QStringLiteral("*.*"), QStringLiteral("*.dat"),
                                                QStringLiteral("*.txt")};
    EXPECT_EQ(st.options.DefaultExtensions, extensions);
    EXPECT_EQ(st.options.DefaultExtension, QStringLiteral("*.dat"));
    EXPECT_EQ(f.Stored("DefaultExtension"), QStringLiteral("*.dat"));
    EXPECT_EQ(f.Stored("DefaultDataDir"), st.folders.DataFolder);
    // All ten extension keys, 0 to 9, are written, the seven empty ones included.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.Stored("DefaultExtensions", QByteArray::number(i).constData()),
                  extensions[static_cast<size_t>(i)])
            << "key " << i;
    // The last folders are written at exit, not by the first run.
    EXPECT_EQ(f.Stored("LastFileOpenPath"), Absent);
}

// A stored but empty DefaultExtension makes start-up treat the run as a first run. The stored last
// folders give way to the data folder, the extension list is reset in memory and in the file (so
// key 7's "*.old" is cleared), and DefaultExtension is written again. Other settings, such as
// LogMessage's -1 turning logging on, are still read.
TEST(StartupSettings, EmptyDefaultExtensionAppliesTheFirstRunDefaultsAgain)
{
    StartupFixture f;
    f.Put("LastFileOpenPath", "/elsewhere/in");
    f.Put("LastFileSavePath", "/elsewhere/out");
    f.Put("DefaultExtensions", "*.hl7", "0");
    f.Put("DefaultExtensions", "*.old", "7");
    f.Put("DefaultExtension", "");
    f.Put("LogMessage", "-1");
    ReadStartupSettings(f.st);
    EXPECT_EQ(f.st.options.LastFileOpenPath, f.st.folders.DataFolder);
    EXPECT_EQ(f.st.options.LastFileSavePath, f.st.folders.DataFolder);
    EXPECT_EQ(f.st.options.DefaultExtensions[0], QStringLiteral("*.*"));
    EXPECT_EQ(f.st.options.DefaultExtensions[7], QString());
    EXPECT_EQ(f.Stored("DefaultExtensions", "0"), QStringLiteral("*.*"));
    EXPECT_EQ(f.Stored("DefaultExtensions", "7"), QString());
    EXPECT_EQ(f.Stored("DefaultExtension"), QStringLiteral("*.dat"));
    EXPECT_TRUE(f.st.trace.LogMessage);
}

// With DefaultExtension set, the stored values are kept as they are. The missing save folder still
// falls back to the data folder. Only key 4 of the extensions is filled, because defaults are not
// merged into a stored list, and DefaultDataDir is not written.
TEST(StartupSettings, LaterRunKeepsStoredFoldersAndExtensions)
{
    StartupFixture f;
    f.Put("LastFileOpenPath", "C:\\in");
    f.Put("DefaultExtensions", "*.hl7", "4");
    f.Put("DefaultExtension", "*.hl7");
    ReadStartupSettings(f.st);
    EXPECT_EQ(f.st.options.LastFileOpenPath, QStringLiteral("C:\\in"));
    EXPECT_EQ(f.st.options.LastFileSavePath, f.st.folders.DataFolder);
    EXPECT_EQ(f.st.options.DefaultExtensions[4], QStringLiteral("*.hl7"));
    EXPECT_EQ(f.st.options.DefaultExtensions[0], QString());
    EXPECT_EQ(f.st.options.DefaultExtension, QStringLiteral("*.hl7"));
    EXPECT_EQ(f.Stored("DefaultDataDir"), Absent);
}

// One stored text and what start-up makes of it.
struct StoredCase {
    const char* section;
    const char* key;
    const char* text;
    int expected;
    // Pulls one field out as an int, so one table can cover both flags and character codes.
    int (*read)(const AppState&);
};
void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << c.section << "=\"" << c.text << '"';
}

class StartupReading : public ::testing::TestWithParam<StoredCase> {};

// Each case starts from an empty store holding just this one text, so any other field stays at its
// default.
TEST_P(StartupReading, OfOneStoredText)
{
    const StoredCase& c = GetParam();
    StartupFixture f;
    f.Put(c.section, c.text, c.key);
    ReadStartupSettings(f.st);
    EXPECT_EQ(c.read(f.st), c.expected);
}

int LogTcpip(const AppState& st)
{
    return st.trace.LogTCPIP;
}
int LogAscii(const AppState& st)
{
    return st.trace.LogMessageASCII;
}
int StartChar(const AppState& st)
{
    // Converting through unsigned char gives a value from 0 to 255, so a stored 255 compares as
    // 255.
    return static_cast<unsigned char>(st.envelope.StartOfBlockChar);
}
int EndChar(const AppState& st)
{
    return static_cast<unsigned char>(st.envelope.EndOfBlockChar);
}
int DataChar(const AppState& st)
{
    return static_cast<unsigned char>(st.envelope.EndOfDataChar);
}
int ReportSize(const AppState& st)
{
    return st.options.ReportFontSize;
}
int DiskEnvelope(const AppState& st)
{
    return st.options.DiskUseEnvelope;
}
int FtpEnvelope(const AppState& st)
{
    return st.options.FtpUseEnvelope;
}

// The log flags are read as numbers: "-1" and "1" turn them on, but the word "True" leaves
// LogTCPIP off. The envelope flags also take the words true and false in any case, while "yes"
// leaves them off. An envelope character outside 0 to 255, or one that is not a number, falls back
// to its default (11 or 13); 0 and 255 are kept. The report font size 12.5 rounds half to even, to
// 12; 0 and "big" give the default 10.
INSTANTIATE_TEST_SUITE_P(
    Texts, StartupReading,
    ::testing::Values(StoredCase{"LogTCPIP", "0", "-1", 1, LogTcpip},
                      StoredCase{"LogTCPIP", "0", "True", 0, LogTcpip},
                      StoredCase{"LogTCPIP", "0", "0", 0, LogTcpip},
                      StoredCase{"LogMessageASCII", "0", "1", 1, LogAscii},
                      StoredCase{"StartOfBlockChar", "0", "2", 2, StartChar},
                      StoredCase{"StartOfBlockChar", "0", "300", 11, StartChar},
                      StoredCase{"StartOfBlockChar", "0", "-1", 11, StartChar},
                      StoredCase{"EndOfBlockChar", "0", "abc", 13, EndChar},
                      StoredCase{"EndOfBlockChar", "0", "255", 255, EndChar},
                      StoredCase{"EndOfDataChar", "0", "0", 0, DataChar},
                      StoredCase{"ExportReports", "ReportFontSize", "12.5", 12, ReportSize},
                      StoredCase{"ExportReports", "ReportFontSize", "0", 10, ReportSize},
                      StoredCase{"ExportReports", "ReportFontSize", "big", 10, ReportSize},
                      StoredCase{"DiskUseEnvelope", "0", "true", 1, DiskEnvelope},
                      StoredCase{"DiskUseEnvelope", "0", "-1", 1, DiskEnvelope},
                      StoredCase{"DiskUseEnvelope", "0", "yes", 0, DiskEnvelope},
                      StoredCase{"FtpUseEnvelope", "0", "TRUE", 1, FtpEnvelope},
                      StoredCase{"FtpUseEnvelope", "0", "False", 0, FtpEnvelope}));

// ---------------------------------------------------------------- the window's options

class OptionsWindow : public ::testing::Test {
protected:
    MainWindowFixture f;
    // Declared after f, so it binds to a window the fixture has already built.
    frmMain& w = *f.window;
    QString path = f.home.filePath(QStringLiteral("Quillon.settings"));
    // Opens the store on a file in the fixture's home folder before each test.
    void SetUp() override { ASSERT_TRUE(f.state.settings.Open(path)); }

    // The eight display-option menu items, in the same order as the section list in the save test
    // and the item indexes in OptionCase.
    std::array<QAction*, DisplayOptionCount> Items() const
    {
        return {w.mnuOptionsDisplayEmptyFields,
                w.mnuOptionsDisplayFieldDescriptions,
                w.mnuOptionsDisplayCompoundFields,
                w.mnuOptionsPromptBeforeDeleting,
                w.mnuOptionsUseMFU,
                w.mnuOptionsDisplaySegmentDescriptions,
                w.mnuOptionsDisplayButtonCaptions,
                w.mnuOptionsDisplayToolbar};
    }
};

// Every item is unchecked and every admin switch turned on first, so only LoadOptions can produce
// the expected state. From an empty store, every item is checked, all three lists get Courier New
// at 10 with no bold or italic, and every admin switch is off.
TEST_F(OptionsWindow, EmptyStoreTurnsEveryDisplayOptionOnWithTheDefaultFont)
{
    for (QAction* item : Items())
        item->setChecked(false);
    f.state.session.AdminSwitches.fill(true);
    w.LoadOptions();
    for (QAction* item : Items())
        EXPECT_TRUE(item->isChecked()) << item->text().toStdString();
    for (ListBox* list : {w.lstRecords, w.lstSegments, w.lstFields}) {
        EXPECT_EQ(list->font().family(), QStringLiteral("Courier New"));
        EXPECT_EQ(list->font().pointSizeF(), 10.0);
        EXPECT_FALSE(list->font().bold() || list->font().italic());
    }
    for (bool on : f.state.session.AdminSwitches)
        EXPECT_FALSE(on);
}

// Each option read from its own section onto its own item (items in the order of Items()).
struct OptionCase {
    const char* section;
    size_t item;
    const char* text;
    bool on;
};
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.section << "=\"" << c.text << '"';
}

// Joins the window fixture with an OptionCase parameter.
class DisplayOptionLoad : public OptionsWindow, public ::testing::WithParamInterface<OptionCase> {};

// Stores one option's text, loads, and expects only that item to follow it; every other item keeps
// the empty-store default, checked.
TEST_P(DisplayOptionLoad, OnlyThatItemFollowsItsSetting)
{
    const OptionCase& c = GetParam();
    f.state.settings.Save(App, QLatin1String(c.section), QStringLiteral("0"),
                          QLatin1String(c.text));
    w.LoadOptions();
    const auto items = Items();
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->isChecked(), i == c.item ? c.on : true)
            << items[i]->text().toStdString();
}

// A display option is on only for the word true in any letter case with no blanks. "-1", "0",
// "yes", "no" and "true " with a trailing blank all turn it off. This differs from the envelope
// flags, where -1 counts as on.
INSTANTIATE_TEST_SUITE_P(
    Options, DisplayOptionLoad,
    ::testing::Values(OptionCase{"DisplayEmptyFields", 0, "-1", false},
                      OptionCase{"DisplayFieldDescriptions", 1, "False", false},
                      OptionCase{"DisplayCompoundFields", 2, "yes", false},
                      OptionCase{"PromptBeforeDeleting", 3, "0", false},
                      OptionCase{"UseMFUlist", 4, "false", false},
                      OptionCase{"DisplaySegmentDescriptions", 5, "FALSE", false},
                      OptionCase{"DisplayButtonCaptions", 6, "true ", false},
                      OptionCase{"DisplayToolbar", 7, "no", false},
                      OptionCase{"DisplayToolbar", 7, "true", true},
                      OptionCase{"DisplayEmptyFields", 0, "TRUE", true}));

// Turns each switch on in turn, with the other six stored as "False". All seven are rewritten on
// every pass, so a pass cannot inherit an earlier pass's value. After each LoadOptions, exactly
// the switch at that index must be on.
TEST_F(OptionsWindow, AdminSwitchesAreReadFromTheirOwnSections)
{
    // Listed in the index order of AdminSwitches.
    const std::array<const char*, AdminSwitchCount> sections = {
        "AdminFileOpen",    "AdminFileSave",    "AdminGetFTP", "AdminPutFTP",
        "AdminTcpipClient", "AdminTcpipServer", "AdminPrint"};
    for (size_t on = 0; on < sections.size(); ++on) {
        for (size_t i = 0; i < sections.size(); ++i)
            f.state.settings.Save(App, QLatin1String(sections[i]), QStringLiteral("0"),
                                  i == on ? QStringLiteral("true") : QStringLiteral("False"));
        w.LoadOptions();
        for (size_t i = 0; i < sections.size(); ++i)
            EXPECT_EQ(f.state.session.AdminSwitches[i], i == on) << sections[on] << " " << i;
    }
}

// Every rewrite of the file is flushed to disk, which a busy disk makes slow: leaving by File >
// Exit or by closing the window saves the options, the recent files and the place in one.
TEST(ExitSettings, RewriteTheFileOnce)
{
    // Runs once for each way of leaving, each with its own fixture and settings file.
    for (const bool byMenu : {true, false}) {
        MainWindowFixture f;
        const QString path = f.home.filePath(QStringLiteral("Quillon.settings"));
        ASSERT_TRUE(f.state.settings.Open(path));
        // Creates the file before the watch starts, so that only rewrites made at exit are
        // counted.
        ASSERT_TRUE(f.state.settings.Save(App, QStringLiteral("A"), QStringLiteral("0"), "1"));
        // A non-blocking inotify watch on the home folder. The reads below return at once when no
        // events are left, instead of waiting.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Counts files with the settings name that are created in or moved into the folder. A
        // rewrite that replaces the file shows up this way, while changes made inside the existing
        // file do not.
        ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(f.home.path()).constData(),
                                    IN_CREATE | IN_MOVED_TO),
                  0);
        if (byMenu)
            f.window->mnuFileExit->trigger();
        else
            f.window->close();

        int rewrites = 0;
        alignas(inotify_event) char buffer[8192];
        // The loop stops when read returns 0, or -1 once the non-blocking queue is empty.
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len && QLatin1String(event->name) == QLatin1String("Quillon.settings"))
                    ++rewrites;
                p += sizeof(inotify_event) + event->len;
            }
        close(watch);
        EXPECT_EQ(rewrites, 1) << (byMenu ? "File > Exit" : "closing the window");
        SettingsStore file;
        ASSERT_TRUE(file.Open(path));
        // Checks that the options actually reached the file in that single rewrite.
        EXPECT_EQ(file.Get(App, QStringLiteral("DisplayToolbar"), QStringLiteral("0"), Absent),
                  QStringLiteral("True"));
    }
}

// File > Exit. The program would end there; the test takes the quit it asks for, so that the
// event loops of later dialogs still run.
void Exit(frmMain& w)
{
    // Exits through the menu, as a user would.
    w.mnuFileExit->trigger();
    // A zero-delay timer queues a quit. exec then runs the event loop until that quit arrives, so
    // whatever the exit queued gets processed and exec returns instead of blocking.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Two instances on one settings file as an earlier run left it, each doing what its user does,
// then leaving, the first one first: each writes back only what it changed.
TEST(ExitSettings, TwoInstancesKeepEachOthersChanges)
{
    platform::QtDialogs real;  // the second instance's
    // Each case gives what the first and the second instance do, and the values the file must hold
    // afterwards.
    const struct {
        std::function<void(frmMain&)> first, second;
        struct Stored {
            const char* section;
            const char* value;
            // Most of these settings sit under key "0".
            const char* key = "0";
        };
        std::vector<Stored> stored;
    } cases[] = {
        {[](frmMain& w) { w.mnuOptionsDisplayButtonCaptions->trigger(); },
         [](frmMain& w) { w.mnuOptionsDisplayEmptyFields->trigger(); },
         {{"DisplayButtonCaptions", "False"}, {"DisplayEmptyFields", "False"}}},
        {[](frmMain& w) { w.AddToMRUList(QStringLiteral("/new.hl7")); },
         [](frmMain&) {},
         {{"MRUFiles", "/new.hl7"}}},
        // Both opened a file: both are listed, the later first, before the earlier run's.
        {[](frmMain& w) { w.AddToMRUList(QStringLiteral("/x.hl7")); },
         [](frmMain& w) { w.AddToMRUList(QStringLiteral("/y.hl7")); },
         {{"MRUFiles", "/y.hl7", "0"}, {"MRUFiles", "/x.hl7", "1"},
          {"MRUFiles", "/earlier.hl7", "2"}}},
        // Four at the most: the earlier run's goes.
        {[](frmMain& w) { w.AddToMRUList(QStringLiteral("/x.hl7")); },
         [](frmMain& w) {
             for (const char* name : {"/y1.hl7", "/y2.hl7", "/y3.hl7"})
                 w.AddToMRUList(QLatin1String(name));
         },
         {{"MRUFiles", "/y3.hl7", "0"}, {"MRUFiles", "/y2.hl7", "1"},
          {"MRUFiles", "/y1.hl7", "2"}, {"MRUFiles", "/x.hl7", "3"}, {"MRUFiles", "", "4"}}},
        // The second presses OK on the font dialog as it opens.
        {[](frmMain& w) { w.lstRecords->setFont(QFont(QLatin1String("Courier New"), 10, 700)); },
         [](frmMain& w) {
             // The handler runs on the next QFontDialog that opens and presses Return on its
             // focused widget, which accepts the dialog.
             test::OnNextModal<QFontDialog>(
                 [](QFontDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); });
             w.mnuOptionsSelectFont->trigger();
         },
         {{"ListFontName", "Courier New"}, {"ListFontBold", "True"}, {"ListFontItalic", "False"}}},
    };
    // For each case, a fresh folder and three windows on one file. The earlier run adds one recent
    // file and exits, so that a and b both load the same starting state before either of them
    // acts.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // Only b gets the real dialogs, so that the font case can open a real QFontDialog.
        MainWindowFixture earlier, a, b(&real);
        for (MainWindowFixture* f : {&earlier, &a, &b})
            ASSERT_TRUE(f->state.settings.Open(dir.filePath(QStringLiteral("Quillon.settings"))));
        earlier.window->Form_Load();
        earlier.window->AddToMRUList(QStringLiteral("/earlier.hl7"));
        Exit(*earlier.window);
        a.window->Form_Load();
        b.window->Form_Load();
        c.first(*a.window);
        c.second(*b.window);
        // a exits before b. b must therefore merge with what a has already written rather than
        // overwrite it with values it loaded earlier.
        for (MainWindowFixture* f : {&a, &b})
            Exit(*f->window);
        SettingsStore file;
        ASSERT_TRUE(file.Open(dir.filePath(QStringLiteral("Quillon.settings"))));
        // Comparing std::string values prints readable text when a check fails.
        for (const auto& [section, value, key] : c.stored)
            EXPECT_EQ(file.Get(App, QLatin1String(section), QLatin1String(key)).toStdString(),
                      value)
                << section << " " << key;
    }
}

// SaveOptions writes every option, and the file is checked value by value. A second window then
// loads that file and must show the same state.
TEST_F(OptionsWindow, SavedOptionsComeBackInAFreshWindow)
{
    // On and off are mixed across the eight items, so that a swapped or shifted index would show.
    const std::array<bool, DisplayOptionCount> marks = {true,  false, false, true,
                                                        false, true,  false, true};
    const auto items = Items();
    for (size_t i = 0; i < marks.size(); ++i)
        items[i]->setChecked(marks[i]);
    // No system has this family, so a stored name equal to it shows that the name is saved as set,
    // not the font actually matched. The size 9.75 is stored as "9.75" but reads back as the
    // nearest whole size, 10.
    QFont font(QStringLiteral("No Such Font Family"));
    font.setBold(true);
    font.setItalic(false);
    font.setPointSizeF(9.75);
    w.lstRecords->setFont(font);
    // Seven switches in the order of the admin sections: index 2 (AdminGetFTP) is on and index 6
    // (AdminPrint) is off.
    f.state.session.AdminSwitches = {false, true, true, false, false, true, false};
    f.state.options.LastFileOpenPath = QStringLiteral("C:\\in\\");
    // A comma and a blank in the path must be stored exactly as given.
    f.state.options.LastFileSavePath = QStringLiteral("/out, here/");
    w.SaveOptions();

    SettingsStore file;
    ASSERT_TRUE(file.Open(path));
    // Reads key "0" of a section from the freshly opened file, answering Absent when it is
    // missing.
    auto stored = [&](const QString& section) {
        return file.Get(App, section, QStringLiteral("0"), Absent);
    };
    const std::array<const char*, DisplayOptionCount> sections = {"DisplayEmptyFields",
                                                                  "DisplayFieldDescriptions",
                                                                  "DisplayCompoundFields",
                                                                  "PromptBeforeDeleting",
                                                                  "UseMFUlist",
                                                                  "DisplaySegmentDescriptions",
                                                                  "DisplayButtonCaptions",
                                                                  "DisplayToolbar"};
    // Each display option is stored as the text "True" or "False".
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(stored(QLatin1String(sections[i])),
                  marks[i] ? QStringLiteral("True") : QStringLiteral("False"))
            << sections[i];
    EXPECT_EQ(stored(QStringLiteral("ListFontName")), QStringLiteral("No Such Font Family"));
    EXPECT_EQ(stored(QStringLiteral("ListFontBold")), QStringLiteral("True"));
    EXPECT_EQ(stored(QStringLiteral("ListFontItalic")), QStringLiteral("False"));
    EXPECT_EQ(stored(QStringLiteral("ListFontSize")), QStringLiteral("9.75"));
    EXPECT_EQ(stored(QStringLiteral("AdminGetFTP")), QStringLiteral("True"));
    EXPECT_EQ(stored(QStringLiteral("AdminPrint")), QStringLiteral("False"));
    EXPECT_EQ(stored(QStringLiteral("LastFileOpenPath")), QStringLiteral("C:\\in\\"));
    EXPECT_EQ(stored(QStringLiteral("LastFileSavePath")), QStringLiteral("/out, here/"));

    // A second window, opened on the same file, loads what the first one saved.
    MainWindowFixture again;
    ASSERT_TRUE(again.state.settings.Open(path));
    frmMain& w2 = *again.window;
    w2.LoadOptions();
    const std::array<QAction*, DisplayOptionCount> items2 = {
        w2.mnuOptionsDisplayEmptyFields,
        w2.mnuOptionsDisplayFieldDescriptions,
        w2.mnuOptionsDisplayCompoundFields,
        w2.mnuOptionsPromptBeforeDeleting,
        w2.mnuOptionsUseMFU,
        w2.mnuOptionsDisplaySegmentDescriptions,
        w2.mnuOptionsDisplayButtonCaptions,
        w2.mnuOptionsDisplayToolbar};
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(items2[i]->isChecked(), marks[i]) << i;
    for (ListBox* list : {w2.lstRecords, w2.lstSegments, w2.lstFields}) {
        EXPECT_EQ(list->font().family(), QStringLiteral("No Such Font Family"));
        EXPECT_TRUE(list->font().bold());
        EXPECT_FALSE(list->font().italic());
        EXPECT_EQ(list->font().pointSizeF(), 10.0) << "9.75 is read to the nearest whole size";
    }
    // The seven admin switches must come back exactly as they were set.
    EXPECT_EQ(again.state.session.AdminSwitches, f.state.session.AdminSwitches);
}

}  // namespace
}  // namespace quillon
