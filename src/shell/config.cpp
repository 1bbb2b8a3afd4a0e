/*
 * Moves settings between the shared App_Config record and the main INI file, supplying defaults
 * where the file gives nothing usable. Load_Config lays down start values, reads its own sections,
 * finds the start language and ends in Read_Main_Config, which falls back on both and can run
 * again over a filled record. Both work through a short-lived Settings object that writes defaults
 * back as it reads; Save_Config uses the same class and turns its failure mark into a result. The
 * per-user settings at the end live in separate QSettings files and never touch the record.
 */
#include "shell/config.h"

#include "platform/paths.h"
#include "platform/profile/ini_file.h"
#include "shell/log.h"
#include "shell/pass_code.h"
#include "shell/platform_routines.h"
#include "shell/strings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <limits>

namespace kalvix {

namespace {

// The provider is a function-local static, built on first use, so it can be set or asked during
// start-up without depending on the order in which globals are initialised. It is empty until
// setConfigFactsProvider fills it.
std::function<ConfigFacts()>& factsProvider()
{
    static std::function<ConfigFacts()> provider;
    return provider;
}

ConfigFacts platformFacts()
{
    // Only the user name is trimmed here. The two registered names are passed on as they come, and
    // Read_Main_Config trims them where it picks one.
    ConfigFacts f;
    f.networkUserName = Network_User_Name().trimmed();
    f.registeredOrganisation = Registered_Organisation();
    f.registeredOwner = Registered_Owner();
    return f;
}

// Holds the start language between Load_Config, which sets it, and Read_Main_Config, which falls
// back on it when LANGUAGE holds an unknown number. It stays 0 until the first Load_Config.
int& startLanguageStore()
{
    static int value = 0;
    return value;
}

const QString kAsterisks44 = QString(44, QLatin1Char('*'));

// VB's rounding of a real number to a whole number: halves go to the even neighbour.
double roundToEven(double v) { return std::nearbyint(v); }

template <typename T>
std::optional<T> toWhole(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = roundToEven(v);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(r);
}

// Gives nullopt for a magnitude above the largest float, so callers use their fallback instead of
// carrying an infinity into the record.
std::optional<float> toSingle(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(v);
}

// Compares exactly and without rounding, so 3000.5 is as unknown as 4500. Both language readers
// and the LANGUAGE key rely on this one list.
bool isKnownLanguage(double v)
{
    return v == 0 || v == 3000 || v == 6000 || v == 9000 || v == 11000;
}

// One pass over the settings file: reads and writes at the one path, remembering failures.
class Settings {
public:
    // The path is taken once, at construction, so all reads and writes of one pass go to the same
    // file.
    Settings() : m_path(Main_Ini_Path()) {}

    QString read(const char* section, const char* key) const
    {
        return Read_Ini_String(m_path, QLatin1String(section), QLatin1String(key));
    }
    static bool absent(const QString& v) { return v == kIniAbsent; }
    // Absent keys and texts that are not numbers both come back as nullopt. Callers that must tell
    // the two apart read the text and use absent() instead.
    std::optional<double> number(const char* section, const char* key) const
    {
        return Parse_Config_Number(read(section, key));
    }
    void write(const char* section, const char* key, const QString& value)
    {
        // A result of 0 means the write failed. The failure is logged and remembered, but not
        // thrown, so the caller goes on with the next key and can ask failed() at the end.
        if (Write_Ini_String(m_path, QLatin1String(section), QLatin1String(key), value) == 0) {
            m_failed = true;
            Write_Log(QStringLiteral("Unable to write setting [%1] %2, file = %3")
                          .arg(QLatin1String(section), QLatin1String(key), m_path));
        }
    }
    void write(const char* section, const char* key, qint64 value) { write(section, key, QString::number(value)); }
    void writeFlag(const char* section, const char* key, bool value)
    {
        write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // A flag that is "0" when absent (the default is written) and true only for "1".
    bool flagDefaultOff(const char* section, const char* key)
    {
        // The key is read again after the default is written, so the result is what the file
        // really holds. The comparison is by text: "1.0" or "true" counts as off. If the default
        // could not be written, the second read still finds no "1" and the flag is off.
        if (absent(read(section, key)))
            write(section, key, QStringLiteral("0"));
        return read(section, key) == QLatin1String("1");
    }
    // A real setting with a default for "not a number" and "does not fit a single".
    float single(const char* section, const char* key, float fallback)
    {
        // Two steps can fail, parsing and narrowing to float, and both lead to the same fallback,
        // which also replaces the unusable text in the file. The fallback is a float, so 121.11f
        // is written as "121.11" and not with the long digits of its double value.
        const auto n = number(section, key);
        std::optional<float> v = n ? toSingle(*n) : std::nullopt;
        if (!v) {
            write(section, key, Config_Real_Text(fallback));
            return fallback;
        }
        return *v;
    }
    bool failed() const { return m_failed; }

private:
    QString m_path;
    bool m_failed = false;
};

// A statistics flag: "1" (true) when not a number; "1" true, every other number false.
void readShowFlag(Settings& s, const char* key, bool& field)
{
    // The number test only decides whether the text is usable; the value itself is compared as
    // text. So "abc" becomes "1" in the file and true, "0" gives false, and "1.0" is a number but
    // not the text "1", so it gives false too.
    if (!s.number("MAIN_CONFIG", key)) {
        s.write("MAIN_CONFIG", key, QStringLiteral("1"));
        field = true;
    } else {
        field = s.read("MAIN_CONFIG", key) == QLatin1String("1");
    }
}

QString defaultLoggerFolder() { return paths::programDir() + QStringLiteral("/Logger Files"); }

// The result has exactly two characters: "F" becomes "F" and a blank, "abc" becomes "ab". Loading
// and saving the units both pass through here, so the record and the file agree on the width.
QString twoCharacters(const QString& text) { return text.left(2).leftJustified(2, QLatin1Char(' ')); }

} // namespace

void setConfigFactsProvider(std::function<ConfigFacts()> provider) { factsProvider() = std::move(provider); }

// The provider is called afresh on each request and nothing is cached, so a newly installed
// provider takes effect at the next call.
ConfigFacts configFacts() { return factsProvider() ? factsProvider()() : platformFacts(); }

int startLanguage() { return startLanguageStore(); }

// std::to_chars without a precision picks the shortest text that reads back to the same value and
// ignores the locale. It may choose an exponent when that is shorter, as "1e+05" for 100000, so
// Parse_Config_Number has to accept "e" and "+".
QString Config_Real_Text(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// A separate overload because the shortest digits depend on the type: 121.11f gives "121.11" here,
// but widened to double first it would be written with many more digits.
QString Config_Real_Text(float value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

std::optional<double> Parse_Config_Number(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty() || t == kIniAbsent)
        return std::nullopt;
    if (t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Only plain decimal notation: no hex, no "inf"/"nan", no thousands separators.
    for (const QChar c : t) {
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('-')
              || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return std::nullopt;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// These values matter beyond a first start: where Read_Main_Config finds a number that does not
// fit its field, it leaves the field alone, and at start-up that means the value set here.
// Company_Name starts as the network user name, but Read_Main_Config replaces it from the file or
// the registered names.
void Set_Config_Start_Values(App_Config& c)
{
    c.OneWire_Adapter = 6;
    c.OneWire_Port = 1;
    c.Company_Name = configFacts().networkUserName.trimmed();
    c.Pass_Code = 517293651;
    c.Trace_Color = 16711680;
    c.Trace_Width = 1;
    c.Hor_Line_A_Enabled = false;
    c.Hor_Line_A_Value = 8;
    c.Hor_Line_A_Comment.clear();
    c.Hor_Line_B_Enabled = false;
    c.Hor_Line_B_Value = 2;
    c.Hor_Line_B_Comment.clear();
    c.Default_File_Period = 120;
    c.Temperature_Scale = 0;
    c.Graph_Scaling = 0;
    c.Calc_Enabled = false;
    c.Calc_Minimum_DegC = 90;
    c.Calc_Reference_DegC = 121.11f;
    c.Calc_Type = 0;
    c.Calc_Z_Slope = 10;
    c.TAT_DegC = 134;
    c.TAT_Seconds = 180;
    c.TAT_Enabled = false;
    c.Serial_Port = 0;
    c.Serial_Port_Name.clear();
    c.MKT_Activation_Energy = 83.144;
    c.Value_Scale = 1;
    c.Graph_Show_Max = c.Graph_Show_Min = c.Graph_Show_Mean = true;
    c.Graph_Show_Range = c.Graph_Show_MKT = c.Graph_Show_AE = true;
    c.Cal_Interval = 12;
    c.Logger_File_Path = defaultLoggerFolder();
}

int Read_Start_Language()
{
    const QString v = Read_Ini_String(Start_Language_Ini_Path(), QStringLiteral("START_LANG"), QStringLiteral("LANG"));
    const auto n = Parse_Config_Number(v);
    // The number test comes first because isKnownLanguage needs a value. The later cast to int
    // loses nothing, since the accepted offsets are all whole numbers.
    if (!n || !isKnownLanguage(*n))
        return 0;
    return int(*n);
}

int Configured_Language_Offset()
{
    // A missing file would be noted in the log, which is the running copy's: nothing is noted.
    const IniDiagnosticSink sink = iniDiagnosticSink();
    // The sink is switched off around the reads of both files and put back afterwards, so a new
    // return between these two calls would leave diagnostics off for the rest of the process.
    setIniDiagnosticSink(nullptr);
    const auto chosen = Parse_Config_Number(Read_Ini_String(Main_Ini_Path(), QStringLiteral("MAIN_CONFIG"), QStringLiteral("LANGUAGE")));
    // Read_Start_Language is only consulted when LANGUAGE is not a known offset, which gives the
    // same choice as Read_Main_Config at start-up. With LANGUAGE 4500 and a start language of
    // 6000, the result is 6000.
    const int language = chosen && isKnownLanguage(*chosen) ? int(*chosen) : Read_Start_Language();
    setIniDiagnosticSink(sink);
    return language;
}

void Load_Config()
{
    App_Config& c = appConfig();
    // The start values must go in before anything is read, because several reads below and in
    // Read_Main_Config leave a field as it is when they cannot use the file's number.
    Set_Config_Start_Values(c);
    Settings s;

    c.Prompt_For_Passcode = s.flagDefaultOff("CONFIG", "PROMPT_FOR_PASSCODE");

    // The options dialog offers 1 to 120 months; a first start lists everything (120).
    if (const auto n = s.number("CONFIG", "DEFAULT_FILE_PERIOD")) {
        // The value is clamped while still a double, since casting one outside 0 to 255 to quint8
        // would be undefined. 36.9 gives 36, 0.5 gives 1 and 500 gives 120. A clamped value is
        // corrected only in the record; the file keeps its text until the next save.
        const double whole = std::floor(*n);
        c.Default_File_Period = quint8(whole < 1 ? 1 : whole > 120 ? 120 : whole);
    } else {
        c.Default_File_Period = 120;
        s.write("CONFIG", "DEFAULT_FILE_PERIOD", qint64(120));
    }

    c.Hor_Line_A_Enabled = s.flagDefaultOff("HORZ_LINE_CONFIG", "HOR_LINE_A_ENABLED");
    c.Hor_Line_B_Enabled = s.flagDefaultOff("HORZ_LINE_CONFIG", "HOR_LINE_B_ENABLED");
    c.Hor_Line_A_Value = s.single("HORZ_LINE_CONFIG", "HOR_LINE_A_VALUE", 8);
    c.Hor_Line_B_Value = s.single("HORZ_LINE_CONFIG", "HOR_LINE_B_VALUE", 2);
    for (auto [key, field] : {std::pair{"HOR_LINE_A_COMMENT", &c.Hor_Line_A_Comment},
                              std::pair{"HOR_LINE_B_COMMENT", &c.Hor_Line_B_Comment}}) {
        // An absent key is kept apart from one that is present, so a comment found in the file is
        // taken exactly as it stands, untrimmed.
        const QString v = s.read("HORZ_LINE_CONFIG", key);
        if (Settings::absent(v)) {
            s.write("HORZ_LINE_CONFIG", key, QString());
            field->clear();
        } else {
            *field = v;
        }
    }

    // Enclosure corrections are worked out afresh by the 1-Wire code; stale ones must not survive.
    for (const char* nn : {"01", "03", "06", "08", "10"}) {
        // Five numbers, three media and three keys make 45 writes on each load. Writing kIniAbsent
        // makes a later read find the key as if it had never been set. A section name comes out
        // as, for example, QM20_ACC01_COR_WATER.
        for (const char* medium : {"WATER", "AIR", "STEAM"}) {
            const QByteArray section = QByteArray("QM20_ACC") + nn + "_COR_" + medium;
            for (const char* key : {"KR", "KF", "FF"})
                s.write(section.constData(), key, kIniAbsent);
        }
    }

    // This flag leans the other way from flagDefaultOff: only the exact text "0" turns it off, and
    // any other text, or a default that could not be written, leaves the limit on.
    if (Settings::absent(s.read("QM20_CONFIG", "QM2x_LIMIT_FAST_RATES")))
        s.write("QM20_CONFIG", "QM2x_LIMIT_FAST_RATES", QStringLiteral("1"));
    c.Limit_Fast_Rates = s.read("QM20_CONFIG", "QM2x_LIMIT_FAST_RATES") != QLatin1String("0");
    if (Settings::absent(s.read("QM20_CONFIG", "QM20_CORRECTION")))
        s.write("QM20_CONFIG", "QM20_CORRECTION", QStringLiteral("0"));
    // The absent case is already filled with "0" above, so the else branch mainly catches text
    // that is not a number. Only 61 and 63 are accepted; another number, such as 62, becomes 0 in
    // the record but stays in the file.
    if (const auto n = s.number("QM20_CONFIG", "QM20_CORRECTION")) {
        c.Enclosure_Correction = (*n == 61 || *n == 63) ? qint32(*n) : 0;
    } else {
        s.write("QM20_CONFIG", "QM20_CORRECTION", QStringLiteral("0"));
        c.Enclosure_Correction = 0;
    }
    Write_Log(QStringLiteral("Read QM20 correction = %1").arg(c.Enclosure_Correction));

    // A provisional value. Read_Main_Config replaces it with LOGGER_TYPE, or with 11 when that is
    // not a number, so 18 survives only when LOGGER_TYPE does not fit 32 bits.
    c.Reader_Family = 18;
    c.Language_Offset = 0;
    Write_Log(kAsterisks44);
    const QString startFile = Start_Language_Ini_Path();
    Write_Log(startFile);
    Write_Log(QFileInfo(startFile).isFile() ? QStringLiteral("Found start lang ini file")
                                            : QStringLiteral("Did not locate start lang ini file"));
    const int start = Read_Start_Language();
    // The store and Language_Offset must both be set before Read_Main_Config runs: it keeps
    // Language_Offset when LANGUAGE has no number and uses the store when the number is unknown.
    startLanguageStore() = start;
    c.Language_Offset = start;
    setCurrentLanguageOffset(start);
    Write_Log(QStringLiteral("Start Lang = %1").arg(start));
    Write_Log(kAsterisks44);
    Write_Log(QStringLiteral("Set config defaults before opening database"));

    Read_Main_Config();
}

// Where a whole-number key holds a number that does not fit its field, most reads here keep the
// field's present value: the start value during Load_Config, or the value in use on a later run.
// Only text that is not a number brings back the default.
bool Read_Main_Config()
{
    App_Config& c = appConfig();
    Settings s;
    const char* M = "MAIN_CONFIG";

    {
        const QString v = s.read(M, "COMPANY_NAME");
        if (Settings::absent(v)) {
            const ConfigFacts f = configFacts();
            QString name = QStringLiteral("Kalvix User");
            // A name of one character is passed over, so organisation "A" with owner "Lab 3" gives
            // "Lab 3". The network user name plays no part here, and the name chosen is written at
            // once, so later runs take it from the file.
            if (f.registeredOrganisation.trimmed().size() > 1)
                name = f.registeredOrganisation.trimmed();
            else if (f.registeredOwner.trimmed().size() > 1)
                name = f.registeredOwner.trimmed();
            c.Company_Name = name;
            s.write(M, "COMPANY_NAME", name);
        } else {
            c.Company_Name = v;
        }
    }

    // The pass-code is a secret: it comes from the pass-code store, and a copy an earlier
    // version left in this file is moved there.
    Load_Pass_Code(c, Main_Ini_Path());

    // A number too large for the field, such as 40000, leaves both the field and the file
    // untouched. Only a missing number brings in 12 and writes it.
    if (const auto n = s.number(M, "CAL_INTERVAL")) {
        if (const auto v = toWhole<qint16>(*n))
            c.Cal_Interval = *v;
    } else {
        c.Cal_Interval = 12;
        s.write(M, "CAL_INTERVAL", qint64(12));
    }

    {
        const QString v = s.read(M, "LOGGER_FILE_PATH");
        // Fewer than two characters after trimming counts as not set, and the default folder is
        // written to the file. A longer text that is no existing folder changes only the record.
        if (v.trimmed().size() < 2) {
            c.Logger_File_Path = defaultLoggerFolder();
            s.write(M, "LOGGER_FILE_PATH", c.Logger_File_Path);
        } else if (!QFileInfo(v).isDir()) {
            // The folder may be on a drive that is away; the file keeps naming it for next time.
            Write_Log(QStringLiteral("Local file path not found, path = ") + v);
            c.Logger_File_Path = defaultLoggerFolder();
        } else {
            c.Logger_File_Path = v;
        }
    }

    // A port number is never moved to another port: only "below 0" (not set) is brought to 0.
    if (const auto n = s.number(M, "SERIAL_PORT")) {
        if (const auto v = toWhole<qint16>(*n))
            c.Serial_Port = *v < 0 ? 0 : *v;
    } else {
        // The default here is 1, although the start value is 0. So 0 remains only when the file
        // says 0 or less, or holds a number that does not fit.
        c.Serial_Port = 1;
        s.write(M, "SERIAL_PORT", qint64(1));
    }
    {
        const QString v = s.read(M, "SERIAL_PORT_NAME");
        if (Settings::absent(v)) {
            c.Serial_Port_Name.clear();
            s.write(M, "SERIAL_PORT_NAME", QString());
        } else {
            c.Serial_Port_Name = v;
        }
    }

    if (const auto n = s.number(M, "TRACE_COLOR")) {
        if (const auto v = toWhole<qint32>(*n))
            c.Trace_Color = *v;
    } else {
        c.Trace_Color = 16711680;
        s.write(M, "TRACE_COLOR", qint64(16711680));
    }

    // Compared as a number, so "1.0" selects 1 as well. GRAPH_SCALING below is compared as text,
    // where "1.0" gives 0.
    if (const auto n = s.number(M, "TEMPERATURE_SCALE")) {
        c.Temperature_Scale = (*n == 1) ? 1 : 0;
    } else {
        c.Temperature_Scale = 0;
        s.write(M, "TEMPERATURE_SCALE", qint64(0));
    }

    {
        const QString v = s.read(M, "GRAPH_SCALING");
        if (Settings::absent(v)) {
            c.Graph_Scaling = 0;
            s.write(M, "GRAPH_SCALING", qint64(0));
        } else {
            c.Graph_Scaling = v == QLatin1String("1") ? 1 : 0;
        }
    }

    // Three outcomes: an absent key takes the fallback and writes it, a number that does not fit
    // keeps the field, and text that is no number gives 0 without touching the file. The fallbacks
    // are cast to qint16 because both tuples in the braced list must have the same type.
    for (auto [key, field, fallback] : {std::tuple{"GRAPH_SCALE_MIN", &c.Graph_Scale_Min, qint16(-40)},
                                        std::tuple{"GRAPH_SCALE_MAX", &c.Graph_Scale_Max, qint16(85)}}) {
        const QString v = s.read(M, key);
        if (Settings::absent(v)) {
            *field = fallback;
            s.write(M, key, qint64(fallback));
        } else if (const auto n = Parse_Config_Number(v)) {
            if (const auto w = toWhole<qint16>(*n))
                *field = *w;
        } else {
            *field = 0;
        }
    }

    if (const auto n = s.number(M, "LOGGER_TYPE")) {
        if (const auto v = toWhole<qint32>(*n))
            c.Reader_Family = *v;
    } else {
        c.Reader_Family = 11;
        s.write(M, "LOGGER_TYPE", qint64(11));
    }

    if (const auto n = s.number(M, "TRACE_WIDTH")) {
        // The width is capped at 10 in the record only: 25 in the file draws as 10, and the file
        // shows 10 after the next save.
        if (const auto v = toWhole<qint16>(*n))
            c.Trace_Width = *v > 10 ? 10 : *v;
    } else {
        c.Trace_Width = 1;
        s.write(M, "TRACE_WIDTH", qint64(1));
    }

    // An unknown offset would send every string lookup into another language's range (or none).
    {
        // An unknown number such as 4500 is replaced by the start language, while a missing number
        // keeps the present offset if that is a known one. Both cases write the outcome back, so
        // the file ends with the offset in use.
        const auto n = s.number(M, "LANGUAGE");
        if (n && isKnownLanguage(*n)) {
            c.Language_Offset = qint32(*n);
        } else {
            if (n)
                c.Language_Offset = startLanguage();
            else if (!isKnownLanguage(c.Language_Offset))
                c.Language_Offset = startLanguage();
            s.write(M, "LANGUAGE", qint64(c.Language_Offset));
        }
        setCurrentLanguageOffset(c.Language_Offset);
    }

    const char* G = "GRAPH_CALCULATIONS";
    c.Calc_Reference_DegC = s.single(G, "REFERENCE_DEGC", 121.11f);
    c.Calc_Minimum_DegC = s.single(G, "MINIMUM_DEGC", 90);
    {
        // Unlike the whole-number keys above, a number that does not fit is replaced here too: 256
        // is outside quint8, so the type becomes 0 and 0 is written.
        const auto n = s.number(G, "CALCULATION_TYPE");
        const auto v = n ? toWhole<quint8>(*n) : std::nullopt;
        if (v) {
            c.Calc_Type = *v;
        } else {
            c.Calc_Type = 0;
            s.write(G, "CALCULATION_TYPE", qint64(0));
        }
    }
    c.Calc_Z_Slope = s.single(G, "Z_LOGSLOPE", 10);
    c.Calc_Enabled = s.flagDefaultOff(G, "ENABLED");
    {
        const QString v = s.read(G, "UNITS");
        if (Settings::absent(v)) {
            c.Calc_Units = QStringLiteral("??");
            s.write(G, "UNITS", c.Calc_Units);
        } else {
            c.Calc_Units = twoCharacters(v);
        }
    }
    {
        const QString v = s.read(G, "DESCRIPTION");
        if (Settings::absent(v)) {
            c.Calc_Description = QStringLiteral("Not Set");
            s.write(G, "DESCRIPTION", c.Calc_Description);
        } else {
            c.Calc_Description = v;
        }
    }

    const char* G2 = "GRAPH_CALCULATIONS2";
    {
        const auto n = s.number(G2, "SECONDS");
        const auto v = n ? toWhole<qint32>(*n) : std::nullopt;
        if (v) {
            c.TAT_Seconds = *v;
        } else {
            c.TAT_Seconds = 180;
            s.write(G2, "SECONDS", qint64(180));
        }
    }
    c.TAT_DegC = s.single(G2, "DEGC", 134);
    c.TAT_Enabled = s.flagDefaultOff(G2, "ENABLED");

    {
        const auto n = s.number(M, "MKT_ACTIVATION_ENERGY_CONSTANT");
        const auto v = n ? toSingle(*n) : std::nullopt;
        // Both ends of the range 42 to 125 are accepted. The check is made on the float, and the
        // record then holds that float widened, so 83.144 read from the file differs slightly from
        // the double 83.144 of the default.
        if (v && *v >= 42 && *v <= 125) {
            c.MKT_Activation_Energy = double(*v);
        } else {
            c.MKT_Activation_Energy = 83.144;
            s.write(M, "MKT_ACTIVATION_ENERGY_CONSTANT", Config_Real_Text(83.144));
        }
    }
    readShowFlag(s, "GRAPH_SHOW_MAX", c.Graph_Show_Max);
    readShowFlag(s, "GRAPH_SHOW_MIN", c.Graph_Show_Min);
    readShowFlag(s, "GRAPH_SHOW_MEAN", c.Graph_Show_Mean);
    readShowFlag(s, "GRAPH_SHOW_RANGE", c.Graph_Show_Range);
    readShowFlag(s, "GRAPH_SHOW_MKT", c.Graph_Show_MKT);
    readShowFlag(s, "GRAPH_SHOW_AE", c.Graph_Show_AE);

    // A number below 1 becomes adapter 6 in the record, the same as the default, while the file
    // keeps what it held.
    if (const auto n = s.number("ONEWIRE", "ADAPTER")) {
        if (const auto v = toWhole<qint16>(*n))
            c.OneWire_Adapter = *v < 1 ? 6 : *v;
    } else {
        c.OneWire_Adapter = 6;
        s.write("ONEWIRE", "ADAPTER", qint64(6));
    }
    if (const auto n = s.number("ONEWIRE", "PORT")) {
        if (const auto v = toWhole<qint16>(*n))
            c.OneWire_Port = *v;
    } else {
        c.OneWire_Port = 1;
        s.write("ONEWIRE", "PORT", qint64(1));
    }

    Write_Log(QStringLiteral("Config closed and read ok"));
    return true;
}

// Writes the keys one after another whatever happens to earlier ones, and returns false if at
// least one write failed. The record is changed on the way: a negative port becomes 0 and fixed
// graph scaling is switched off.
bool Save_Config()
{
    App_Config& c = appConfig();
    // The settings folder may be gone since start-up (or never made on a fresh machine): the
    // file's writes would all fail without it.
    QDir().mkpath(QFileInfo(Main_Ini_Path()).absolutePath());
    Settings s;
    const char* M = "MAIN_CONFIG";

    s.write(M, "CAL_INTERVAL", qint64(c.Cal_Interval));
    s.writeFlag("CONFIG", "PROMPT_FOR_PASSCODE", c.Prompt_For_Passcode);
    s.write("CONFIG", "DEFAULT_FILE_PERIOD", qint64(c.Default_File_Period));
    s.writeFlag("QM20_CONFIG", "QM2x_LIMIT_FAST_RATES", c.Limit_Fast_Rates);
    Write_Log(QStringLiteral("Write QM20 correction = %1").arg(c.Enclosure_Correction));
    s.write("QM20_CONFIG", "QM20_CORRECTION", qint64(c.Enclosure_Correction));

    {
        QString name = c.Company_Name;
        // The stripped copy only tests whether the name consists of nothing but blanks, in which
        // case a single blank is written. Otherwise the original name goes out, with its trailing
        // blanks.
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
        s.write(M, "COMPANY_NAME", name.isEmpty() ? QStringLiteral(" ") : c.Company_Name);
    }
    // PASSCODE is not written: a new pass-code goes to the pass-code store (Save_Pass_Code).
    s.write(M, "LOGGER_FILE_PATH", c.Logger_File_Path.trimmed());
    if (c.Serial_Port < 0)
        c.Serial_Port = 0;
    s.write(M, "SERIAL_PORT", qint64(c.Serial_Port));
    s.write(M, "SERIAL_PORT_NAME", c.Serial_Port_Name.trimmed());
    s.write(M, "TRACE_COLOR", qint64(c.Trace_Color));
    s.write(M, "TEMPERATURE_SCALE", qint64(c.Temperature_Scale));
    // Fixed value-axis limits last only until the settings are saved again.
    c.Graph_Scaling = 0;
    s.write(M, "GRAPH_SCALING", qint64(0));
    // The limits are still saved although scaling has just been switched off, so they are there
    // when GRAPH_SCALING is set to 1 again.
    s.write(M, "GRAPH_SCALE_MIN", qint64(c.Graph_Scale_Min));
    s.write(M, "GRAPH_SCALE_MAX", qint64(c.Graph_Scale_Max));
    s.write(M, "LOGGER_TYPE", qint64(c.Reader_Family));
    s.write(M, "TRACE_WIDTH", qint64(c.Trace_Width));
    s.write(M, "LANGUAGE", qint64(c.Language_Offset));
    // Narrowed to float before writing, because the value read from the file was a float: this
    // gives back "83.144" instead of the long digits of the widened value.
    s.write(M, "MKT_ACTIVATION_ENERGY_CONSTANT", Config_Real_Text(float(c.MKT_Activation_Energy)));
    s.writeFlag(M, "GRAPH_SHOW_MAX", c.Graph_Show_Max);
    s.writeFlag(M, "GRAPH_SHOW_MIN", c.Graph_Show_Min);
    s.writeFlag(M, "GRAPH_SHOW_MEAN", c.Graph_Show_Mean);
    s.writeFlag(M, "GRAPH_SHOW_RANGE", c.Graph_Show_Range);
    s.writeFlag(M, "GRAPH_SHOW_MKT", c.Graph_Show_MKT);
    s.writeFlag(M, "GRAPH_SHOW_AE", c.Graph_Show_AE);

    const char* G = "GRAPH_CALCULATIONS";
    s.write(G, "REFERENCE_DEGC", Config_Real_Text(c.Calc_Reference_DegC));
    s.write(G, "MINIMUM_DEGC", Config_Real_Text(c.Calc_Minimum_DegC));
    s.write(G, "CALCULATION_TYPE", qint64(c.Calc_Type));
    s.write(G, "Z_LOGSLOPE", Config_Real_Text(c.Calc_Z_Slope));
    s.writeFlag(G, "ENABLED", c.Calc_Enabled);
    // Both characters, blanks included: the INI layer keeps quoted values as they are.
    {
        const QString units = twoCharacters(c.Calc_Units);
        // Quotes are added only when trimming would change the text: "F" padded to two characters
        // is written in quotes, while "Pa" goes out plain.
        s.write(G, "UNITS", units.trimmed() == units ? units : QLatin1Char('"') + units + QLatin1Char('"'));
    }
    s.write(G, "DESCRIPTION", c.Calc_Description);

    const char* G2 = "GRAPH_CALCULATIONS2";
    s.write(G2, "SECONDS", qint64(c.TAT_Seconds));
    s.write(G2, "DEGC", Config_Real_Text(c.TAT_DegC));
    s.writeFlag(G2, "ENABLED", c.TAT_Enabled);

    const char* H = "HORZ_LINE_CONFIG";
    s.writeFlag(H, "HOR_LINE_A_ENABLED", c.Hor_Line_A_Enabled);
    s.writeFlag(H, "HOR_LINE_B_ENABLED", c.Hor_Line_B_Enabled);
    s.write(H, "HOR_LINE_A_VALUE", Config_Real_Text(c.Hor_Line_A_Value));
    s.write(H, "HOR_LINE_B_VALUE", Config_Real_Text(c.Hor_Line_B_Value));
    s.write(H, "HOR_LINE_A_COMMENT", c.Hor_Line_A_Comment.trimmed());
    s.write(H, "HOR_LINE_B_COMMENT", c.Hor_Line_B_Comment.trimmed());

    s.write("ONEWIRE", "ADAPTER", qint64(c.OneWire_Adapter));
    s.write("ONEWIRE", "PORT", qint64(c.OneWire_Port));
    // The result covers all writes since s was created, not just the last one.
    return !s.failed();
}

// Only builds the path; nothing is created here. The title becomes the file name unchanged, so
// reading and saving must pass the same title to meet in one file.
QString User_Settings_File(const QString& appTitle)
{
    QString folder;
    if (!qEnvironmentVariableIsEmpty("KALVIX_DATA_ROOT"))
        folder = paths::commonAppData() + QStringLiteral("/user-settings");
    else
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/Kestraven Ltd");
    return folder + QLatin1Char('/') + appTitle + QStringLiteral(".ini");
}

QVariant Get_User_Setting(const QString& appTitle, const QString& section, const QString& key,
                          const QVariant& defaultValue)
{
    // A fresh QSettings object serves each call. Values from an INI file generally come back as
    // strings, so a caller should convert the QVariant to the type it needs.
    QSettings settings(User_Settings_File(appTitle), QSettings::IniFormat);
    return settings.value(section + QLatin1Char('/') + key, defaultValue);
}

void Save_User_Setting(const QString& appTitle, const QString& section, const QString& key,
                       const QVariant& value)
{
    // The change is flushed to disk when this local object is destroyed at the end of the call. A
    // failed write is not reported to the caller.
    QSettings settings(User_Settings_File(appTitle), QSettings::IniFormat);
    settings.setValue(section + QLatin1Char('/') + key, value);
}

} // namespace kalvix
