/*
 * Checks how INI files are read, changed and refused, down to the exact bytes left on disk. The
 * fixture gives each of its tests a temporary folder and catches diagnostic lines in a global
 * list; tests write raw bytes there, call the profile functions, then compare the answer or read
 * the file back. A string read answers "?" when it has nothing to give, a number read answers 0,
 * and a write or delete returns 0 on failure. The last test calls the line-splitting helpers
 * directly, without a file.
 */
#include "platform/file_replacement_faults.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/ini_file.h"
#include "support/file_modes.h"
#include "support/own_namespaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace kalvix;

namespace {

// Global because recordLine is a free function with no access to the fixture. SetUp empties it, so
// lines don't carry over from one test to the next.
QStringList g_logged;
void recordLine(const QString& line) { g_logged << line; }

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_logged.clear();
        // The sink is shared by the whole process, so the one in place is kept here and put back
        // by TearDown.
        m_previousSink = iniDiagnosticSink();
        setIniDiagnosticSink(&recordLine);
    }
    void TearDown() override { setIniDiagnosticSink(m_previousSink); }

    // Opening with WriteOnly truncates, so a second call with the same name edits the file in
    // place. The bytes go out without line end conversion, and the file is closed when f goes out
    // of scope, before the caller uses the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that can't be opened gives an empty array, the same as an empty file.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Removes the folder and its contents when the fixture object is destroyed, which happens
    // after each test.
    QTemporaryDir m_dir;
    IniDiagnosticSink m_previousSink = nullptr;
};

struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    // Counts one place more than the text may fill: with 5, "Acme Foods" is read as "Acme".
    int maxLen;
    QString expected;
};

// Holds the ambiguous cases on purpose: a key repeated in other letter case, a section repeated as
// [config], and the same key in two sections. In the first two, the first occurrence decides, so
// "Later" in the second section is not found.
const QByteArray kSettings = "; settings\r\n"
                             "[CONFIG]\r\n"
                             "COMPANY_NAME=Acme Foods\r\n"
                             "Empty=\r\n"
                             "Blank=    \r\n"
                             "Quoted=\"  padded  \"\r\n"
                             "Single='x'\r\n"
                             "HalfQuoted=\"open\r\n"
                             "Padded =   spaced out   \r\n"
                             "Formula=a=b=c\r\n"
                             "Mark=?\r\n"
                             "Dup=first\r\n"
                             "dup=second\r\n"
                             "[config]\r\n"
                             "Later=in second section\r\n"
                             "[OTHER]\r\n"
                             "COMPANY_NAME=Other\r\n";

const std::vector<ReadCase>& readCases()
{
    // Content with NUL bytes needs its length given, 18 and 14 here, because a plain C string
    // would end at the first NUL. "\xB0" and "C" are separate literals because C is a hex digit
    // and would be taken into the escape. In Windows-1252 the byte E9 is an accented e and 80 the
    // euro sign. A value that is empty, blank or cut to nothing reads as "?", so a caller can't
    // tell it from a missing key or from a stored question mark.
    static const std::vector<ReadCase> cases = {
        {"plain value", kSettings, "CONFIG", "COMPANY_NAME", 255, "Acme Foods"},
        {"section and key ignore case", kSettings, "config", "company_name", 255, "Acme Foods"},
        {"right section chosen", kSettings, "Other", "Company_Name", 255, "Other"},
        {"missing section", kSettings, "NOPE", "COMPANY_NAME", 255, "?"},
        {"missing key", kSettings, "CONFIG", "NOPE", 255, "?"},
        {"empty value", kSettings, "CONFIG", "Empty", 255, "?"},
        {"blank value", kSettings, "CONFIG", "Blank", 255, "?"},
        {"quotes stripped, inside kept", kSettings, "CONFIG", "Quoted", 255, "  padded  "},
        {"single quotes stripped", kSettings, "CONFIG", "Single", 255, "x"},
        {"unmatched quote kept", kSettings, "CONFIG", "HalfQuoted", 255, "\"open"},
        {"key and value trimmed", kSettings, "CONFIG", "Padded", 255, "spaced out"},
        {"everything after the first equals sign", kSettings, "CONFIG", "Formula", 255, "a=b=c"},
        {"stored question mark", kSettings, "CONFIG", "Mark", 255, "?"},
        {"first key wins", kSettings, "CONFIG", "DUP", 255, "first"},
        {"first section wins", kSettings, "CONFIG", "Later", 255, "?"},
        {"cut to maxLen - 1", kSettings, "CONFIG", "COMPANY_NAME", 5, "Acme"},
        {"maxLen 1 leaves nothing", kSettings, "CONFIG", "COMPANY_NAME", 1, "?"},
        {"maxLen 0 leaves nothing", kSettings, "CONFIG", "COMPANY_NAME", 0, "?"},
        {"LF line ends", "[A]\nK=v\nL=w\n", "A", "L", 255, "w"},
        {"no final line end", "[A]\r\nK=last", "A", "K", 255, "last"},
        {"blanks around the header", "  [ A ]  \r\n  K = v \r\n", "A", "K", 255, "v"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[A]\r\nK=v\r\n", "A", "K", 255, "v"},
        {"UTF-8 text", "[A]\r\nK=Caf\xC3\xA9 \xE2\x82\xAC\r\n", "A", "K", 255, QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")},
        {"Windows-1252 text", "[A]\r\nK=Caf\xE9 \x80 \xB0" "C\r\n", "A", "K", 255,
         QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \xC2\xB0" "C")},
        {"UTF-16 with BOM", QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0K\0=\0v\0", 18), "A", "K", 255, "v"},
        {"comment line is no key", "[A]\r\n;K=hidden\r\n", "A", ";K", 255, "?"},
        {"key before any section", "K=v\r\n[A]\r\n", "A", "K", 255, "?"},
        {"empty file", "", "A", "K", 255, "?"},
        {"value cut at a NUL", QByteArray("[A]\r\nK=ab\0cd\r\n", 14), "A", "K", 255, "ab"},
        // One line in the Windows code page leaves the UTF-8 lines around it as they are.
        {"UTF-8 line beside a code-page line", "[A]\r\nW=Caf\xE9\r\nU=Caf\xC3\xA9 \xE2\x82\xAC\r\n", "A", "U", 255,
         QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")},
        {"code-page line beside a UTF-8 line", "[A]\r\nW=Caf\xE9\r\nU=Caf\xC3\xA9\r\n", "A", "W", 255,
         QString::fromUtf8("Caf\xC3\xA9")},
        {"UTF-8 BOM and a code-page line", "\xEF\xBB\xBF[A]\r\nK=v\r\nW=\xE9\r\n", "A", "K", 255, "v"},
        {"CR line ends, later section", "[A]\rK=v\r[B]\rL=w\r", "B", "L", 255, "w"},
        {"mixed line ends", "[A]\nK=v\r\n[B]\rL=w", "B", "L", 255, "w"},
    };
    return cases;
}

} // namespace

TEST_F(IniFileTest, ReadsValuesWithProfileSemantics)
{
    for (const ReadCase& c : readCases()) {
        // All cases reuse one file name, so each read must also not be answered from the content
        // of the case before.
        const QString path = write(QStringLiteral("case.ini"), c.content);
        EXPECT_EQ(Read_Ini_String(path, c.section, c.key, c.maxLen), c.expected) << c.name;
    }
    EXPECT_TRUE(g_logged.isEmpty()) << "only a missing file is logged";
}

// A file's answers are kept only while it reads byte for byte the same: an edit of the same
// size within the same clock tick, a file put in its place and the program's own write are
// each read at the next ask.
TEST_F(IniFileTest, AnEditIsReadAtTheNextAsk)
{
    const QString path = write("edited.ini", "[A]\r\nK=1\r\n");
    ASSERT_EQ(Read_Ini_String(path, "A", "K"), "1");
    // Both versions are 10 bytes long, so the size gives no hint of the change.
    write("edited.ini", "[A]\r\nK=2\r\n");
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "2") << "edited in place, same size";
    const QString other = write("other.ini", "[A]\r\nK=3\r\n");
    // The old file has to go first, as QFile::rename does not overwrite an existing one.
    ASSERT_TRUE(QFile::remove(path) && QFile::rename(other, path));
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "3") << "another file put in its place";
    ASSERT_NE(Write_Ini_String(path, "A", "K", "4"), 0);
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "4") << "written by the program";
    // Adds one comment line of 2 << 20 = 2097152 semicolons behind the key. The key itself is
    // still near the start of the file.
    QByteArray history = "[A]\r\nK=5\r\n" + QByteArray(2 << 20, ';') + "\r\n";
    write("edited.ini", history);
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "5") << "grown past what is kept";
    // replace() changes history itself, and the new content is as long as the old, so only one
    // byte among two million differs.
    write("edited.ini", history.replace("K=5", "K=6"));
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "6") << "a long file edited";
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "?") << "removed";
}

TEST_F(IniFileTest, LongValueIsCutTo254ByDefault)
{
    const QByteArray longValue(600, 'x');
    const QString path = write("long.ini", "[HELP]\r\nTEXT=" + longValue + "\r\n");
    // The default limit is therefore 255, one more than the characters returned. With 1024 the
    // limit lies above the 600 stored, and the value comes back whole.
    EXPECT_EQ(Read_Ini_String(path, "HELP", "TEXT").size(), 254);
    EXPECT_EQ(Read_Ini_String(path, "HELP", "TEXT", 512).size(), 511);
    EXPECT_EQ(Read_Ini_String(path, "HELP", "TEXT", 1024).size(), 600);
}

TEST_F(IniFileTest, PathThatIsNoUsableFileReadsAsMissingAndIsLogged)
{
    // This file exists and holds K=v, yet it must read as missing because its name starts with a
    // dot.
    const QString hidden = write(".hidden.ini", "[A]\r\nK=v\r\n");
    const QString missing = m_dir.filePath("missing.ini");
    QDir(m_dir.path()).mkdir("folder.ini");
    const QString folder = m_dir.filePath("folder.ini");

    // The last path is empty; its log line simply ends after the equals sign and blank.
    for (const QString& path : {missing, folder, hidden, QString()}) {
        g_logged.clear();
        EXPECT_EQ(Read_Ini_String(path, "A", "K"), "?") << path.toStdString();
        EXPECT_EQ(g_logged, QStringList{"file missing, file = " + path});
    }
    // One line for every read, as each language text of a window reads the file again.
    g_logged.clear();
    Read_Ini_String(missing, "A", "K");
    Read_Ini_String(missing, "A", "L");
    EXPECT_EQ(g_logged.size(), 2);
}

TEST_F(IniFileTest, GarbledOrBinaryFileReadsAsAbsent)
{
    // Repeatable noise: 7919 is odd, so 256 steps in a row give each byte value once, and 4096
    // steps give each one 16 times, including NUL, line ends and brackets.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919 + 13) % 256));
    const QByteArray garbled = "[A\r\n=\r\n==\r\n[\r\n]\r\n\xFF\xFE\x00\x01[A]]]\r\n=v\r\n";
    for (const QByteArray& content : {binary, garbled}) {
        const QString path = write("bad.ini", content);
        EXPECT_EQ(Read_Ini_String(path, "A", "K"), "?");
        EXPECT_EQ(Read_Ini_Number(path, "A", "K"), 0);
    }
}

TEST_F(IniFileTest, ReadNumberTakesTheWholePartOfTheLeadingNumber)
{
    const QString path = write("n.ini", "[N]\r\nA=-12.7\r\nB=abc\r\nC=42 units\r\nD=?\r\nE=+7\r\nF=.5\r\n"
                                        "G=99999999999\r\nH=1.5e2\r\nI=3,9\r\n");
    // Reading stops at the first character that can't belong to the number, so "42 units" gives 42
    // and "3,9" gives 3, as a comma is no decimal sign. An exponent counts: 1.5e2 is 150.
    // 99999999999 is beyond the qint32 limit of 2147483647 and gives 0, not the nearest limit.
    const std::vector<std::pair<const char*, qint32>> cases = {
        {"A", 12}, {"B", 0}, {"C", 42}, {"D", 0}, {"E", 7}, {"F", 0}, {"G", 0}, {"H", 150}, {"I", 3}, {"Missing", 0},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(Read_Ini_Number(path, "N", key), expected) << key;
}

TEST_F(IniFileTest, WriteCreatesFileSectionAndKey)
{
    const QString path = m_dir.filePath("new.ini");
    EXPECT_NE(Write_Ini_String(path, "CONFIG", "LANGUAGE", "3000"), 0);
    EXPECT_NE(Write_Ini_String(path, "CONFIG", "UNITS", "1"), 0);
    EXPECT_NE(Write_Ini_String(path, "LAST_OPENED", "DATE", "13/12/2026"), 0);
    // A new file gets CRLF line ends, the second key joins the section already there, and a blank
    // line goes before each further section.
    EXPECT_EQ(read(path), "[CONFIG]\r\nLANGUAGE=3000\r\nUNITS=1\r\n\r\n[LAST_OPENED]\r\nDATE=13/12/2026\r\n");
    EXPECT_EQ(Read_Ini_String(path, "config", "language"), "3000");
}

TEST_F(IniFileTest, WriteUpdatesInPlaceKeepingEveryOtherLine)
{
    const QByteArray before = "; Kalvix settings\r\n"
                              "[CONFIG]\r\n"
                              "Language=0\r\n"
                              "; the company\r\n"
                              "COMPANY_NAME=Old\r\n"
                              "\r\n"
                              "[OTHER]\r\n"
                              "Language=keep\r\n";
    const QString path = write("k.ini", before);
    // Section and key are matched without regard to case, and the line keeps its own spelling:
    // "Language" stays, only its value changes. The key of the same name in [OTHER] must not be
    // touched.
    EXPECT_NE(Write_Ini_String(path, "config", "LANGUAGE", "9000"), 0);
    // A new key goes behind the last key of its section and before the blank line that sets off
    // the next one.
    EXPECT_NE(Write_Ini_String(path, "CONFIG", "NEW_KEY", "added"), 0);
    EXPECT_NE(Write_Ini_String(path, "THIRD", "X", "1"), 0);
    EXPECT_EQ(read(path), "; Kalvix settings\r\n"
                          "[CONFIG]\r\n"
                          "Language=9000\r\n"
                          "; the company\r\n"
                          "COMPANY_NAME=Old\r\n"
                          "NEW_KEY=added\r\n"
                          "\r\n"
                          "[OTHER]\r\n"
                          "Language=keep\r\n"
                          "\r\n"
                          "[THIRD]\r\n"
                          "X=1\r\n");
}

TEST_F(IniFileTest, WriteKeepsLfLineEndsAndConvertsCodePageTextToUtf8)
{
    const QString lf = write("lf.ini", "[A]\nK=1\n");
    EXPECT_NE(Write_Ini_String(lf, "A", "K", "2"), 0);
    EXPECT_EQ(read(lf), "[A]\nK=2\n");

    // The file is written back as UTF-8, so the single byte E9 becomes C3 A9 even though its line
    // is not the one being changed. The name still reads the same afterwards.
    const QString cp = write("cp.ini", "[A]\r\nName=Caf\xE9\r\nK=1\r\n");
    EXPECT_NE(Write_Ini_String(cp, "A", "K", "2"), 0);
    EXPECT_EQ(read(cp), "[A]\r\nName=Caf\xC3\xA9\r\nK=2\r\n");
    EXPECT_EQ(Read_Ini_String(cp, "A", "Name"), QString::fromUtf8("Caf\xC3\xA9"));
}

// Files as old editors leave them: a write changes its own line only, never re-encodes the
// other lines, keeps the line ends and never adds a section or key that is already there.
TEST_F(IniFileTest, WriteToFileOfMixedEncodingsAndLineEndsChangesOneLine)
{
    struct WriteCase {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        QByteArray after;
    };
    // Text already in UTF-8 keeps its bytes while a code-page line beside it is converted, so E2
    // 82 AC stays and E9 becomes C3 A9. A BOM is kept. In files with bare CR ends the sections
    // must still be told apart, and an added line ends in CR too.
    const std::vector<WriteCase> cases = {
        {"code-page line beside UTF-8", "[A]\r\nW=Caf\xE9\r\nU=\xE2\x82\xAC\r\nK=1\r\n", "A", "K",
         "[A]\r\nW=Caf\xC3\xA9\r\nU=\xE2\x82\xAC\r\nK=2\r\n"},
        {"BOM and a code-page line", "\xEF\xBB\xBF[A]\r\nK=1\r\nW=\xE9\r\n", "A", "K",
         "\xEF\xBB\xBF[A]\r\nK=2\r\nW=\xC3\xA9\r\n"},
        {"CR line ends, later section", "[A]\rK=1\r[B]\rK=1\r", "b", "k", "[A]\rK=1\r[B]\rK=2\r"},
        {"CR line ends, new key", "[A]\rK=1\r[B]\rK=1\r", "B", "N", "[A]\rK=1\r[B]\rK=1\rN=2\r"},
    };
    for (const auto& c : cases) {
        const QString path = write("mixed.ini", c.before);
        EXPECT_NE(Write_Ini_String(path, c.section, c.key, "2"), 0) << c.name;
        // The same write again must change nothing; a writer that failed to find its own new key
        // would add it twice.
        EXPECT_NE(Write_Ini_String(path, c.section, c.key, "2"), 0) << c.name;
        EXPECT_EQ(read(path), c.after) << c.name;
        EXPECT_EQ(Read_Ini_String(path, c.section, c.key), "2") << c.name;
    }
}

namespace {

// The text as a "Unicode" file of a Windows editor holds it: BOM, then UTF-16 code units, which
// need not pair up (an editor keeps what it was given).
QByteArray utf16File(const QList<char16_t>& units, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const char16_t u : units) {
        // Splits each unit by hand, so the result does not depend on the machine's byte order.
        // D83D gives D8 and 3D, stored as 3D D8 in a little-endian file.
        const char high = char(u >> 8), low = char(u & 0xFF);
        out += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1} : QByteArray{&high, 1} + QByteArray{&low, 1};
    }
    return out;
}

// Stops at the first zero unit, so the text itself can't contain one.
QList<char16_t> unitsOf(const char16_t* text)
{
    QList<char16_t> units;
    for (; *text; ++text)
        units << *text;
    return units;
}

} // namespace

// A UTF-16 file is written back as UTF-8: a write of one key leaves every other key reading
// exactly as it read before, whatever code units the file held.
TEST_F(IniFileTest, WriteToAUtf16FileLeavesEveryOtherKeyAsItRead)
{
    struct Case {
        const char* name;
        QList<char16_t> units;
    };
    // The odd units are put between the "a" at the end of this and the "b" that starts the tail,
    // so a decoder that swallows a neighbour changes V or the lines behind it.
    const QList<char16_t> head = unitsOf(u"[A]\r\nK=1\r\nV=a");
    const QList<char16_t> tail = unitsOf(u"b\r\n[B]\r\nW=c\r\n");
    // In the case of two high surrogates the first has no partner, while D801 and DC01 form a
    // proper pair. The last case ends the file on half a pair, with no line end and no section B,
    // so W reads as "?" before and after the first write.
    const Case cases[] = {
        {"surrogate pair", head + QList<char16_t>{0xD83D, 0xDE00} + tail},
        {"high surrogate alone", head + QList<char16_t>{0xD800} + tail},
        {"low surrogate alone", head + QList<char16_t>{0xDC00} + tail},
        {"two high surrogates", head + QList<char16_t>{0xD800, 0xD801, 0xDC01} + tail},
        {"surrogate at the end", unitsOf(u"[A]\r\nK=1\r\nV=x") + QList<char16_t>{0xDBFF}},
    };
    for (const Case& c : cases) {
        for (const bool littleEndian : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (littleEndian ? " LE" : " BE"));
            const QString path = write("unicode.ini", utf16File(c.units, littleEndian));
            const QString v = Read_Ini_String(path, "A", "V"), w = Read_Ini_String(path, "B", "W");
            // The answer must be valid UTF-16 even when the file was not. Only such text survives
            // the change to UTF-8, which is what lets the later reads be compared for equality.
            EXPECT_TRUE(QStringView(v).isValidUtf16());
            EXPECT_NE(Write_Ini_String(path, "A", "K", "2"), 0);
            EXPECT_EQ(Read_Ini_String(path, "A", "K"), "2");
            EXPECT_EQ(Read_Ini_String(path, "A", "V"), v);
            EXPECT_EQ(Read_Ini_String(path, "B", "W"), w);
            // This second write starts from the file the first one left, no longer from the UTF-16
            // bytes.
            EXPECT_NE(Write_Ini_String(path, "B", "N", "3"), 0);
            EXPECT_EQ(Read_Ini_String(path, "A", "V"), v);
        }
    }
}

TEST_F(IniFileTest, NameThatCouldNotBeFoundAgainIsRefused)
{
    const QString path = write("names.ini", "[A]\r\nK=1\r\n");
    // Each name would be read back as something else: "A]B" ends at the bracket, "K=X" splits at
    // the equals sign, ";K" is a comment, "[K" a section header, and a line break starts a new
    // line.
    const std::vector<std::pair<QString, QString>> refused = {
        {"A]B", "K"}, {"A\nB", "K"}, {"A", "K=X"}, {"A", ";K"}, {"A", "[K"}, {"A", "K\r\nL"},
        // Unpaired surrogates have no UTF-8 form: they would come back as U+FFFD.
        {"A", QStringLiteral("K") + QChar(0xD800)}, {"A", QString(QChar(0xDC00)) + QStringLiteral("K")},
        {QStringLiteral("A") + QChar(0xDBFF), "K"},
    };
    for (const auto& [section, key] : refused)
        EXPECT_EQ(Write_Ini_String(path, section, key, "2"), 0) << section.toStdString() << " " << key.toStdString();
    EXPECT_EQ(read(path), "[A]\r\nK=1\r\n");
    // Blanks around the names are trimmed before the check. A bracket that opens the section name,
    // or a semicolon or bracket inside the key, does no harm to reading and is allowed.
    EXPECT_NE(Write_Ini_String(path, " [A ", " K;x[ ", "2"), 0);
    EXPECT_EQ(Read_Ini_String(path, "[A", "K;x["), "2");
    // A paired surrogate is an ordinary character.
    const QString emoji = QStringLiteral("K") + QChar(0xD83D) + QChar(0xDE00);
    EXPECT_NE(Write_Ini_String(path, "A", emoji, "3"), 0);
    EXPECT_EQ(Read_Ini_String(path, "A", emoji), "3");
}

TEST_F(IniFileTest, ValueWithLineBreaksCannotAddLines)
{
    const QString path = m_dir.filePath("inj.ini");
    EXPECT_NE(Write_Ini_String(path, "CONFIG", "COMPANY_NAME", "Acme\r\n[SEC]\nSETTING_B=1"), 0);
    EXPECT_EQ(Read_Ini_String(path, "SEC", "SETTING_B"), "?");
    // Each break becomes one blank, with CR LF counted as a single break. The whole value stays on
    // one line, where "[SEC]" is plain text and no header.
    EXPECT_EQ(Read_Ini_String(path, "CONFIG", "COMPANY_NAME"), "Acme [SEC] SETTING_B=1");
}

TEST_F(IniFileTest, WriteFailureIsReportedAndLeavesTheFileAlone)
{
    // Tests may run as root, where permissions do not stop a write: a parent that is a file does.
    const QString notAFolder = write("plain.txt", "x");
    EXPECT_EQ(Write_Ini_String(notAFolder + "/s.ini", "A", "K", "v"), 0);
    // A missing folder is not created for the file.
    EXPECT_EQ(Write_Ini_String(m_dir.filePath("missing/s.ini"), "A", "K", "v"), 0);
    QDir(m_dir.path()).mkdir("adir");
    // A folder already bearing the target name must be neither replaced nor removed.
    EXPECT_EQ(Write_Ini_String(m_dir.filePath("adir"), "A", "K", "v"), 0);
    EXPECT_TRUE(QFileInfo(m_dir.filePath("adir")).isDir());
    // An empty section name and a key of blanks are refused as well, even in a folder that can be
    // written.
    EXPECT_EQ(Write_Ini_String(m_dir.filePath("ok.ini"), "", "K", "v"), 0);
    EXPECT_EQ(Write_Ini_String(m_dir.filePath("ok.ini"), "A", " ", "v"), 0);
    // Failed writes are told by the return value alone; the sink gets no line for them.
    EXPECT_TRUE(g_logged.isEmpty());
    EXPECT_EQ(read(notAFolder), "x");
}

// A disk that fails to keep the new file (its sync answers EIO, though the write went through):
// the change is refused and the old file stays, with nothing left beside it.
TEST_F(IniFileTest, ADiskThatFailsToKeepTheNewFileLeavesTheOldOne)
{
    const QString path = write("kept.ini", "[A]\r\nK=1\r\nL=2\r\n");
    {
        // The fault lasts as long as this object, so the inner braces matter: the write after the
        // block has to succeed again. Deleting a key is held to the same rule as writing one.
        const fileReplacement::faults::ScopedSyncFails fails(EIO);
        EXPECT_EQ(Write_Ini_String(path, "A", "K", "3"), 0);
        EXPECT_EQ(Delete_Ini_Key(path, "A", "L"), 0);
    }
    EXPECT_EQ(read(path), "[A]\r\nK=1\r\nL=2\r\n");
    // Hidden files are listed too, so a temporary file with a leading dot would show up.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.ini"});
    EXPECT_NE(Write_Ini_String(path, "A", "K", "3"), 0);
    EXPECT_EQ(Read_Ini_String(path, "A", "K"), "3");
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndLeavesNoTemporaryFiles)
{
    const QString path = write("perm.ini", "[A]\r\nK=1\r\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, perms));
    EXPECT_NE(Write_Ini_String(path, "A", "K", "2"), 0);
    // Qt also reports what the current user may do, in the 0x0700 bits. They depend on who runs
    // the test, so the mask leaves them out; the mode set above is 0x6064.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, perms); // owner, group and other bits
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"perm.ini"});
}

// Run by a user whom file modes bind (the superuser gives itself up for it: own_namespaces.h).
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced)
{
    // The assertions in the lambda leave only the lambda, and the text returned says why the body
    // could not be run, empty if it was.
    const QString why = kalvix::test::withoutSuperuser({m_dir.path()}, [&] {
        const QString path = write("ro.ini", "[A]\r\nK=1\r\n");
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ASSERT_FALSE(QFileInfo(path).isWritable()) << "file modes bind this user";
        // The folder is writable, as creating the file has shown, so a rename over the old file
        // would go through. Only the file's own mode stands in the way, and the write has to
        // respect it.
        EXPECT_EQ(Write_Ini_String(path, "A", "K", "2"), 0);
        EXPECT_EQ(read(path), "[A]\r\nK=1\r\n");
    });
    // Without a way to give up the superuser's rights the test proves nothing, so it is reported
    // as skipped with the reason.
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

TEST(IniDocument, SplitsLinesIntoSectionsAndKeys)
{
    EXPECT_EQ(profile::sectionOfLine("[ LANG ]"), QString("LANG"));
    // A header without its closing bracket still counts as a section.
    EXPECT_EQ(profile::sectionOfLine("[unclosed"), QString("unclosed"));
    EXPECT_FALSE(profile::sectionOfLine("K=[v]"));
    const auto kv = profile::keyValueOfLine(" Key = a=b ");
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->first, "Key");
    // The key comes back trimmed and the split is at the first equals sign. The value still has to
    // pass through cleanValue, which takes off outer blanks and one matching pair of quotes.
    EXPECT_EQ(profile::cleanValue(kv->second), "a=b");
    EXPECT_FALSE(profile::keyValueOfLine("no equals sign"));
    EXPECT_EQ(profile::cleanValue("\"\""), "");
    // A single quote character is no pair, so it stays.
    EXPECT_EQ(profile::cleanValue("\""), "\"");
}
