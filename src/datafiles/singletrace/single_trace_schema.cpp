/*
 * Maps a logger type and a file generation to the table layout, password entry and record checksum
 * of its data file. The type is first reduced to a family, and family and generation then select
 * one ordered column list. That list feeds both the table definition and the checksum, so each
 * column's name, storage type and checksum form are kept together in one place. A change to a
 * column therefore affects the files created as well as the sums computed over rows already
 * stored. The functions keep no changing state and can be called in any order.
 */
#include "datafiles/singletrace/single_trace_schema.h"

namespace kalvix::singletrace {

using jet::FieldType;
using F = ChecksumForm;

// Types without a case of their own, 11 to 13 and 18 and up among them, fall to family 2, so a
// result of 2 does not prove that the type belongs to that group. Callers that must tell them
// apart have to test the type first, as Single_Trace_Password_Entry does.
int Single_Trace_Family(int loggerType)
{
    switch (loggerType) {
    case 3:
    case 4: return 3;
    case 5:
    case 6: return 6;
    case 7:
    case 8: return 7;
    case 9:
    case 10: return 9;
    case 14:
    case 15: return 14;
    case 16:
    case 17: return 16;
    default: return 2;
    }
}

// The pair is T first, then G: type 8 in generation 1 gives {7, 1}, while type 15 in generation 1
// gives nullopt. OpenCandidate holds the same two numbers the other way round, generation first.
std::optional<std::pair<int, int>> Single_Trace_Password_Entry(int loggerType, int generation)
{
    // This has to come before the family lookup, which would turn 11, 12 and 13 into 2 and select
    // another entry. In generation 1 these types do take that path and give {2, 1}.
    if (generation == 2 && (loggerType == 11 || loggerType == 12 || loggerType == 13))
        return std::pair{loggerType, 2};
    const int family = Single_Trace_Family(loggerType);
    if (generation == 2)
        return std::pair{family, 2};
    // Families 14 and 16 have no generation 1 entry, which is why the candidate list below holds
    // them for generation 2 only.
    if (generation == 1 && family != 14 && family != 16)
        return std::pair{family, 1};
    return std::nullopt;
}

std::span<const OpenCandidate> Single_Trace_Open_Candidates()
{
    // Static storage keeps the array alive after the return, since the span only points at it.
    // Each entry reads {generation, family}, so {1, 6} is family 6 in generation 1.
    static const OpenCandidate candidates[] = {
        {2, 2}, {2, 3}, {2, 6}, {2, 7}, {2, 9}, {1, 2}, {1, 3}, {1, 6}, {1, 7}, {1, 9}, {2, 14}, {2, 16},
    };
    return candidates;
}

// Any generation other than 1 gets the generation 2 name. The primary index is built on this same
// name, so column and index cannot drift apart.
QString Start_Column(int generation)
{
    return generation == 1 ? QStringLiteral("Start_Date/Time") : QStringLiteral("Start_DateTime");
}

QString End_Column(int generation)
{
    return generation == 1 ? QStringLiteral("End_Date/Time") : QStringLiteral("End_DateTime");
}

// Builds the list in three parts: a common head, the family's own columns, and a common tail.
// Generation changes the date columns' names, storage type and checksum form, and adds or drops
// single columns, so rows of one generation must not be read or summed with the list of the other.
QList<Column> Single_Trace_Columns(int family, int generation)
{
    const bool gen1 = generation == 1;
    // Generation 2 keeps dates as plain Double day values and sums them as seconds; generation 1
    // uses the Date type and sums their text.
    const FieldType dateType = gen1 ? FieldType::Date : FieldType::Double;
    const F dateForm = gen1 ? F::DateText : F::Seconds;
    QList<Column> c;
    c << Column{QStringLiteral("Manufacturer_Serial_No"), FieldType::Memo, 0, F::Text}
      << Column{Start_Column(generation), dateType, 0, dateForm}
      << Column{End_Column(generation), dateType, 0, dateForm};
    if (!gen1)
        c << Column{QStringLiteral("GraphTitle"), FieldType::Memo, 0, F::Text};
    c << Column{QStringLiteral("Date_of_Manufacture"), dateType, 0, dateForm}
      << Column{QStringLiteral("Software_Version"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("Hardware_Version"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("Logger_Type"), FieldType::Byte, 0, F::First}
      << Column{QStringLiteral("Alarm_Max_Temperature"), FieldType::Single, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Alarm_Min_Temperature"), FieldType::Single, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Alarm_Max_Time"), FieldType::Single, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Alarm_Min_Time"), FieldType::Single, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Sample_Rate"), FieldType::Double, 0, gen1 ? F::NumberWithPoint : F::Seconds};

    const QList<Column> manifests{{QStringLiteral("User_Manifest_Text"), FieldType::Memo, 0, F::Text},
                                  {QStringLiteral("Owner_Manifest_Text"), FieldType::Memo, 0, F::Text},
                                  {QStringLiteral("Temp_Log_Checksum"), FieldType::Integer, 0, F::Number}};
    // The two scaled values are numbers in form but stored as Memo, so the checksum takes their
    // stored text as it is instead of formatting a number.
    const QList<Column> thermistor{{QStringLiteral("Thermistor_Name"), FieldType::Memo, 0, F::Text},
                                   {QStringLiteral("Thermistor_Scaled_Int_Low"), FieldType::Memo, 0, F::Number},
                                   {QStringLiteral("Thermistor_Scaled_Int_High"), FieldType::Memo, 0, F::Number}};
    const QList<Column> internal{{QStringLiteral("Min_Internal_Temp"), FieldType::Single, 0, F::Number},
                                 {QStringLiteral("Max_Internal_Temp"), FieldType::Single, 0, F::Number}};
    const QList<Column> eng{{QStringLiteral("Eng_Zero"), FieldType::Single, 0, F::Number},
                            {QStringLiteral("Eng_Span"), FieldType::Single, 0, F::Number},
                            {QStringLiteral("Eng_Units"), FieldType::Text, 5, F::Text},
                            {QStringLiteral("Eng_Descriptor"), FieldType::Memo, 0, F::Text}};
    // The order of the groups is the order of the columns in the table: family 7 gets thermistor,
    // manifests, then internal temperatures.
    switch (family) {
    case 3: c << manifests; break;
    case 6: c << thermistor << manifests; break;
    case 7: c << thermistor << manifests << internal; break;
    case 9:
    case 14:
    case 16: c << manifests << eng; break;
    // Family 2 and any unlisted number land here. This layout has a single Manifest_Text in place
    // of the user and owner pair, and no Temp_Log_Checksum column.
    default:
        c << Column{QStringLiteral("Manifest_Text"), FieldType::Memo, 0, F::Text}
          << Column{QStringLiteral("OKI_Counter_A"), FieldType::Long, 0, F::NumberWithPoint}
          << Column{QStringLiteral("Watchdog_Flag"), FieldType::Boolean, 0, F::Boolean};
        if (gen1)
            c << Column{QStringLiteral("RAM_Corruption_Flag"), FieldType::Boolean, 0, F::Boolean};
        break;
    }

    // RecordSet_Creation_Date is summed as date text in both generations, although generation 2
    // stores it as a Double like the other dates.
    c << Column{QStringLiteral("Temperature_Log_Size"), FieldType::Long, 0, F::Number}
      << Column{QStringLiteral("Date_of_Calibration"), dateType, 0, dateForm}
      << Column{QStringLiteral("Memory_Useage"), FieldType::Integer, 0, F::Number}
      << Column{QStringLiteral("Delay_Start_Period"), FieldType::Double, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Temperature_Log"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("Company_Name"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("Alarm_Flags"), FieldType::Byte, 0, F::First}
      << Column{QStringLiteral("File_Security"), FieldType::Byte, 0, F::First}
      << Column{QStringLiteral("RecordSet_Checksum"), FieldType::Integer, 0, F::None}
      << Column{QStringLiteral("RecordSet_Creation_Date"), dateType, 0, F::DateText}
      << Column{QStringLiteral("Customer_Tag_Number"), FieldType::Long, 0, F::Number}
      << Column{QStringLiteral("Tag_Status"), FieldType::Byte, 0, F::Number}
      << Column{QStringLiteral("Spare_in_TAG_SETUP_Structure"), FieldType::Memo, 0, F::Number}
      << Column{QStringLiteral("Input_Channels"), FieldType::Byte, 0, F::Number}
      << Column{QStringLiteral("Tag_Security"), FieldType::Byte, 0, F::Number}
      << Column{QStringLiteral("Reader_Log"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("Reader_Log_Size"), FieldType::Byte, 0, F::Number}
      << Column{QStringLiteral("Calibration_Constant_1"), FieldType::Single, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Calibration_Constant_2"), FieldType::Single, 0, F::NumberWithPoint}
      << Column{QStringLiteral("Forced_Stop"), FieldType::Long, 0, F::Number}
      << Column{QStringLiteral("Spare_1"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("HS_Validation"), FieldType::Boolean, 0, F::Boolean}
      << Column{QStringLiteral("Signed_Issuer"), FieldType::Memo, 0, F::Text}
      << Column{QStringLiteral("Signed_Reader"), FieldType::Memo, 0, F::Text};
    return c;
}

// Takes a family, not a logger type: passing 8 instead of 7 would silently give the family 2
// columns.
jet::TableDef Single_Trace_Table_Def(int family, int generation)
{
    jet::TableDef t;
    t.name = kTableName;
    for (const Column& c : Single_Trace_Columns(family, generation))
        t.fields.append(jet::FieldDef{c.name, c.type, c.size});
    t.primaryIndexName = kIndexName;
    t.primaryIndexField = Start_Column(generation);
    return t;
}

// Walks the columns in list order, fetches each value by name and adds it in the column's form.
// The list must match the family and generation of the row, or names and forms will not fit what
// is stored.
qint32 Single_Trace_Record_Checksum(const QList<Column>& columns, const std::function<jet::Value(const QString&)>& value,
                                    bool skipLongTexts)
{
    RecordChecksum sum;
    for (const Column& c : columns) {
        // Skipped before the value is fetched: this column holds the result, so including it would
        // make the sum depend on itself.
        if (c.form == F::None)
            continue;
        const jet::Value v = value(c.name);
        // Whole names are compared, so User_Manifest_Text and Owner_Manifest_Text do not count as
        // Manifest_Text and can still be skipped when long.
        const bool alwaysFull = c.name.compare(QLatin1String("Manifest_Text"), Qt::CaseInsensitive) == 0
                             || c.name.compare(QLatin1String("Memory_Useage"), Qt::CaseInsensitive) == 0;
        const bool skip = skipLongTexts && !alwaysFull;
        // Stored text is used verbatim, which covers Number columns kept as Memo. Otherwise the
        // column type picks the formatter, and Single values are narrowed to float first so that
        // the text is made at the precision of the field.
        auto numberText = [&]() -> QString {
            if (v.isText())
                return v.toText();
            switch (c.type) {
            case FieldType::Single: return RecordChecksum::Checksum_Single_Text(float(v.toDouble()));
            case FieldType::Double:
            case FieldType::Date: return RecordChecksum::Checksum_Double_Text(v.toDouble());
            default: return RecordChecksum::Checksum_Number_Text(v.toInt());
            }
        };
        switch (c.form) {
        case F::None: break;
        case F::Text: sum.add(v.toText(), skip); break;
        case F::Number: sum.add(numberText(), skip); break;
        case F::NumberWithPoint: {
            QString t = numberText();
            sum.add(Comma_To_Point(t), skip);
            break;
        }
        // This form and the ones below take no skip flag, so skipLongTexts has no effect on them.
        // A Sample_Rate of 1/288 day counts as 300 seconds.
        case F::Seconds: sum.addSeconds(v.toDouble()); break;
        // Only the leading character counts: a Logger_Type of 14 adds "1", the same as type 1 or
        // 10.
        case F::First: sum.add(numberText().left(1)); break;
        case F::Boolean: sum.addBoolean(v.toBool()); break;
        case F::DateText: sum.addDateText(v.toDouble()); break;
        }
    }
    return sum.value();
}

} // namespace kalvix::singletrace
