#include "shell/platform_routines.h"

#include "platform/date_forms.h"
#include "platform/desktop/desktop_open.h"
#include "platform/file_modes.h"
#include "platform/jet/jet_journal.h"
#include "platform/paths.h"
#include "platform/system_error_text.h"
#include "shell/busy_pointer.h"
#include "shell/helpers/date_texts.h"
#include "shell/helpers/number_texts.h"
#include "shell/language_text.h"
#include "shell/msgbox.h"
#include "shell/ole_date.h"

#include <QCoreApplication>
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <pwd.h>
#include <unistd.h>

namespace kalvix {

namespace {

QString urlErrorText() { return Language_Text_Or("MESSAGES", "URL_ERROR", "Error Opening URL"); }

// A path as the user knows it; an address as it is.
QString shownTarget(const QString& target)
{
    return target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:")) ? target
                                                                                               : QDir::toNativeSeparators(target);
}

QString noOpenerText(const QString& target)
{
    return urlErrorText() + QStringLiteral("\n\n") + Language_Text_Or("MESSAGES", "NO_OPENER", "No program on this computer opened:")
           + QLatin1Char('\n') + shownTarget(target);
}

QString noHandlerText(const QString& target, const QString& mimeType)
{
    return Language_Text_Or("MESSAGES", "NO_HANDLER", "No program is set up on this computer to open it:") + QLatin1Char('\n')
           + shownTarget(target) + (mimeType.isEmpty() ? QString() : QStringLiteral("\n(") + mimeType + QLatin1Char(')'));
}

UrlOpener& urlOpener()
{
    static UrlOpener opener;
    return opener;
}

// Every "open with the desktop" of the program comes here. A text given by the caller is its
// own message for a target that did not open; otherwise the message says why.
bool openWithDesktop(const QUrl& url, const QString& target, const QString& failureText, PromptIcon failureIcon)
{
    const QString notOpened = failureText.isEmpty() ? noOpenerText(target) : failureText;
    desktop::Handler handler;
    desktop::OpenResult result = desktop::OpenResult::Failed;
    {
        // Asking the desktop can take seconds: the windows go on painting, under the hourglass.
        const BusyPointer busy;
        result = urlOpener() ? (urlOpener()(url) ? desktop::OpenResult::Opened : desktop::OpenResult::Failed)
                             : desktop::openWithDesktop(
                                   url, [notOpened, failureIcon] { showProgramMessage(notOpened, failureIcon); }, &handler);
    }
    if (result == desktop::OpenResult::Opened)
        return true;
    if (result == desktop::OpenResult::NoHandler && failureText.isEmpty())
        showProgramMessage(noHandlerText(target, handler.mimeType), failureIcon);
    else
        showProgramMessage(notOpened, failureIcon);
    return false;
}

// A Qt date or time picture's separator: its first character that is not a field letter,
// a quote or a blank.
QString firstSeparator(const QString& picture, const QString& letters, const QString& fallback)
{
    for (QChar c : picture) {
        if (!letters.contains(c) && c != QLatin1Char('\'') && !c.isSpace() && c.category() != QChar::Other_Format)
            return QString(c);
    }
    return fallback;
}

} // namespace

// ---- Locale -------------------------------------------------------------------------------

QString Get_Locale_Info(const QLocale& locale, LocaleItem item)
{
    switch (item) {
    case LocaleItem::DecimalSeparator: return locale.decimalPoint();
    case LocaleItem::ThousandsSeparator: return locale.groupSeparator();
    case LocaleItem::CurrencySymbol: return locale.currencySymbol();
    case LocaleItem::PositiveSign: return locale.positiveSign();
    case LocaleItem::NegativeSign: return locale.negativeSign();
    case LocaleItem::CountryEnglish: return QLocale::territoryToString(locale.territory());
    // The C locale has no native names: its English ones stand in, rather than nothing.
    case LocaleItem::CountryNative: {
        const QString name = locale.nativeTerritoryName();
        return name.isEmpty() ? QLocale::territoryToString(locale.territory()) : name;
    }
    case LocaleItem::LanguageEnglish: return QLocale::languageToString(locale.language());
    case LocaleItem::LanguageNative: {
        const QString name = locale.nativeLanguageName();
        return name.isEmpty() ? QLocale::languageToString(locale.language()) : name;
    }
    case LocaleItem::DateSeparator:
        return firstSeparator(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dMy"), QStringLiteral("/"));
    case LocaleItem::TimeSeparator:
        return firstSeparator(locale.timeFormat(QLocale::ShortFormat), QStringLiteral("hHmsapAPt"), QStringLiteral(":"));
    case LocaleItem::TimeFormat: {
        QString tf = locale.timeFormat(QLocale::LongFormat);
        tf.remove(QLatin1Char('t')); // the program's times carry no zone
        return tf.trimmed();
    }
    case LocaleItem::ShortDateFormat: return locale.dateFormat(QLocale::ShortFormat);
    }
    return QString();
}

QString Get_User_Locale_Info(LocaleItem item)
{
    const QString v = Get_Locale_Info(QLocale(), item);
    return v.isNull() ? QStringLiteral("?") : v;
}

QString Locale_Decimal_Separator() { return Get_User_Locale_Info(LocaleItem::DecimalSeparator); }
QString Locale_Thousands_Separator() { return Get_User_Locale_Info(LocaleItem::ThousandsSeparator); }
QString Locale_Currency_Symbol() { return Get_User_Locale_Info(LocaleItem::CurrencySymbol); }
QString Locale_Positive_Sign() { return Get_User_Locale_Info(LocaleItem::PositiveSign); }
QString Locale_Negative_Sign() { return Get_User_Locale_Info(LocaleItem::NegativeSign); }
// Where the user is and what the desktop speaks are the desktop's facts; the form of numbers
// and dates above and below is the interface language's (the default QLocale).
QString Locale_Country_English() { return Get_Locale_Info(QLocale::system(), LocaleItem::CountryEnglish); }
QString Locale_Country_Native() { return Get_Locale_Info(QLocale::system(), LocaleItem::CountryNative); }
QString Locale_Language_Native() { return Get_Locale_Info(QLocale::system(), LocaleItem::LanguageNative); }
QString Locale_Language_English() { return Get_Locale_Info(QLocale::system(), LocaleItem::LanguageEnglish); }
QString Locale_Date_Separator() { return Get_Locale_Info(QLocale(), LocaleItem::DateSeparator); }
QString Locale_Time_Separator() { return Get_Locale_Info(QLocale(), LocaleItem::TimeSeparator); }
QString Locale_Time_Format() { return Get_Locale_Info(QLocale(), LocaleItem::TimeFormat); }
// The picture of the dates the program writes, the year in full; the desktop's own below.
QString User_Short_Date_Format() { return upperCasePicture(fullYearDatePicture()); }
QString System_Short_Date_Format()
{
    return upperCasePicture(Get_Locale_Info(QLocale::system(), LocaleItem::ShortDateFormat));
}
QString User_Default_Language_Name() { return QLocale::languageToString(QLocale::system().language()); }
QString System_Default_Language_Name() { return QLocale::languageToString(QLocale::system().language()); }

QString Locale_Month_Name(int month, bool abbreviated)
{
    if (month < 1 || month > 12)
        return QString();
    return QLocale().monthName(month, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString Locale_Day_Name(int day, bool abbreviated)
{
    if (day < 1 || day > 7)
        return QString();
    return QLocale().dayName(day, abbreviated ? QLocale::ShortFormat : QLocale::LongFormat);
}

bool Country_Is_Switzerland(const QString& countryEnglish)
{
    return countryEnglish.trimmed().compare(QLatin1String("Switzerland"), Qt::CaseInsensitive) == 0;
}

bool Country_Is_Switzerland() { return Country_Is_Switzerland(Locale_Country_English()); }

bool Decimal_Is_Point(const QLocale& locale)
{
    bool ok = false;
    const QString text = locale.toString(0.5);
    const double back = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return locale.decimalPoint() == QLatin1String(".") || locale.decimalPoint().isEmpty();
    return back == 0.5;
}

bool Decimal_Is_Point() { return Decimal_Is_Point(QLocale()); }

bool Is_Single_Byte_Code_Page()
{
    QStringDecoder decoder("windows-1252");
    QStringEncoder encoder("windows-1252");
    if (!decoder.isValid() || !encoder.isValid())
        return false;
    for (int code = 0; code < 256; ++code) {
        const QByteArray in(1, static_cast<char>(code));
        const QString text = decoder.decode(in);
        const QByteArray out = encoder.encode(text);
        if (decoder.hasError() || encoder.hasError() || out != in)
            return false;
    }
    return true;
}

qint16 Locale_Decimal_Char_Code(const QLocale& locale)
{
    const QString d = locale.decimalPoint();
    if (d == QLatin1String(","))
        return ',';
    return '.';
}

// ---- Names --------------------------------------------------------------------------------

QString Network_User_Name()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return user;
}

QString Registered_Owner()
{
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_gecos)
        return QString();
    // The full name is the first comma-separated field of the account's comment.
    return QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

QString Registered_Organisation() { return QString(); }

QString Computer_Name() { return QSysInfo::machineHostName(); }

// ---- Folders and files --------------------------------------------------------------------

QString Special_Folder_Path(qint32 folderId)
{
    const bool testRoot = !qEnvironmentVariableIsEmpty("KALVIX_DATA_ROOT");
    const auto underRoot = [](const QString& name) {
        const QString p = paths::commonAppData() + QLatin1Char('/') + name;
        QDir().mkpath(p);
        return p;
    };
    QString path;
    switch (folderId) {
    case kFolderDesktop:
        path = testRoot ? underRoot(QStringLiteral("Desktop"))
                        : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case kFolderMyDocuments:
        path = testRoot ? underRoot(QStringLiteral("Documents"))
                        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case kFolderAppData:
    case kFolderLocalAppData:
        path = testRoot ? paths::commonAppData()
                        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case kFolderCommonAppData:
        path = paths::commonAppData();
        break;
    default:
        if (folderId >= 0 && folderId <= 0x3D) {
            // A folder of the other system that has no counterpart here.
            showProgramMessage(Language_Text_Or("MESSAGES", "FOLDER_MISSING", "The folder does not exist"), PromptIcon::Exclamation);
        } else {
            showProgramMessage(Language_Text_Or("MESSAGES", "FOLDER_ID_INVALID", "An invalid folder ID was specified"),
                               PromptIcon::Exclamation);
        }
        return QString();
    }
    path = QDir::cleanPath(path.trimmed());
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString Desktop_Folder() { return Special_Folder_Path(kFolderDesktop); }

QString Windows_Folder() { return QString(); }

QString Add_Backslash(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('/');
}

QString Get_Temp_Path() { return Add_Backslash(QDir::tempPath()); }

QString Get_Temp_File_Name()
{
    QString stem = QCoreApplication::applicationName().left(3);
    if (stem.isEmpty())
        stem = QStringLiteral("kal");
    QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + stem + QStringLiteral("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

int Make_Nested_Dirs(const QString& path)
{
    if (path.trimmed().isEmpty() || path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?'))
        || path.contains(QChar(0)))
        return MakeDirsBadPath;
    if (path.startsWith(QLatin1Char('\\')))
        return MakeDirsNoDrive;
    if (!path.startsWith(QLatin1Char('/')))
        return MakeDirsRelative;
    if (QFileInfo(path).isDir())
        return MakeDirsOk;

    QString p = path;
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype lastSep = p.lastIndexOf(QLatin1Char('/'));
    const qsizetype lastDot = p.lastIndexOf(QLatin1Char('.'));
    if (lastDot > lastSep)
        return MakeDirsLooksLikeFile;

    QString current;
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QFileInfo info(current);
        if (info.isDir())
            continue;
        if (info.exists() || !QDir().mkdir(current))
            return MakeDirsCreateFailed;
    }
    return MakeDirsOk;
}

bool Can_Write_Folder(QString& folder)
{
    folder = Add_Backslash(folder);
    return Can_Write_Folder(static_cast<const QString&>(folder));
}

bool Can_Write_Folder(const QString& folder) { return Folder_Write_Error(folder) == 0; }

int Folder_Write_Error(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return ENOTDIR;
    // A unique name: a user's own file in the folder is never created over or removed.
    QTemporaryFile probe(Add_Backslash(folder) + QStringLiteral(".kalvix_write_test_XXXXXX"));
    // Qt keeps only its text of the system's error; a text that is none of the system's is
    // taken for a refusal.
    const auto failed = [&] { return errnoOfQtText(probe.errorString()).value_or(EACCES); };
    if (!probe.open())
        return failed();
    // A full disk lets the file be made and refuses its first write.
    if (probe.write("x", 1) != 1 || !probe.flush())
        return failed();
    return 0; // the probe is removed when it goes out of scope
}

bool Is_Disk_Full_Error(int err) { return err == ENOSPC || err == EDQUOT; }

QString Folder_Write_Refusal(int err)
{
    // A full disk is no missing right: the user can mend it himself.
    if (Is_Disk_Full_Error(err))
        return systemErrorText(err);
    return Language_Text_Or("MESSAGES", "NO_WRITE_ACCESS", "You do not have write access to the selected drive or folder");
}

double File_Modified_Date(const QString& fileName, const QString& folder)
{
    const QString path = Add_Backslash(folder) + fileName;
    const QFileInfo info(path);
    double day = 0.0;
    if (info.isFile()) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            day = oledate::fromDateTime(modified.toLocalTime());
    }
    // Through the file looked at, and only where the name is its only one: a second name of
    // another file put at a logger file's name (a text file of the user's, say) keeps its mode.
    // A logger file with more names gets the mark once an open has judged it (the listing's).
    if (const fileModes::HeldFile file(path); file.ok() && file.stat().st_nlink == 1)
        jet::markReadOnly(path, file);
    return day;
}

QString File_Name_Part(const QString& path)
{
    const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(i + 1);
}

int Folder_File_Count(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    return static_cast<int>(dir.entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

qint64 Free_Bytes(const QString& path)
{
    const QStorageInfo info(path);
    return info.isValid() ? info.bytesAvailable() : -1;
}

bool Read_Registry_Text(quint32, const QString&, const QString&, QString& text)
{
    text.clear();
    return false;
}

// ---- Shell --------------------------------------------------------------------------------

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

bool Open_Url(const QString& target, const QString& failureText, PromptIcon failureIcon)
{
    const QString t = target.trimmed();
    QUrl url;
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("mailto"), QStringLiteral("file")};
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon > 1 && schemes.contains(t.left(colon).toLower()))
        url = QUrl(t, QUrl::StrictMode);
    else if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        url = QUrl(QStringLiteral("https://") + t, QUrl::StrictMode);
    else if (!t.isEmpty())
        url = QUrl::fromLocalFile(t);
    if (!url.isValid() || url.isEmpty()) {
        showProgramMessage(failureText.isEmpty() ? urlErrorText() : failureText, failureIcon);
        return false;
    }
    return openWithDesktop(url, t, failureText, failureIcon);
}

bool Open_Email(const QString& address)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address.trimmed());
    const QString failure = QStringLiteral("Error opening email application");
    if (address.trimmed().isEmpty() || !url.isValid()) {
        showProgramMessage(failure, PromptIcon::Exclamation);
        return false;
    }
    return openWithDesktop(url, url.toString(), failure, PromptIcon::Exclamation);
}

QString No_Text_Editor_Text(const QString& path)
{
    return Language_Text_Or("MESSAGES", "NO_TEXT_EDITOR", "This desktop has no text editor set up that opens this file:")
           + QLatin1Char('\n') + QDir::toNativeSeparators(path);
}

// ---- Window services ----------------------------------------------------------------------

QPoint centredChildPosition(const QSize& mainSize, int toolbarHeight, int statusBarHeight, const QSize& childSize)
{
    int top = (mainSize.height() - childSize.height()) / 2 - (toolbarHeight + statusBarHeight);
    int left = (mainSize.width() - childSize.width()) / 2;
    if (left < mainSize.width() / 15)
        left = 0;
    if (top < mainSize.height() / 15)
        top = 0;
    return QPoint(left, top);
}

int Grid_Columns_Width(const QVector<int>& columnWidths, bool includeLast)
{
    qint64 sum = 0;
    const qsizetype n = includeLast ? columnWidths.size() : std::max<qsizetype>(columnWidths.size() - 1, 0);
    for (qsizetype i = 0; i < n; ++i)
        sum += columnWidths[i];
    if (sum <= 0 || sum > std::numeric_limits<int>::max())
        return 100;
    return static_cast<int>(sum);
}

namespace {

// The box's text read as a number by the forms' one rule (shell/helpers/number_texts.h). A
// text being typed may pass through "1.000" in a comma language on its way to "1.0005": the
// filter judges it by its decimal reading, and the form refuses it in words if it stays so.
bool readNumber(const QString& text, QChar decimalChar, double* value)
{
    const FormNumber n = readFormNumber(text, decimalChar);
    const bool number = n.ok() || n.fault == FormNumberFault::AmbiguousPoint;
    if (number && value)
        *value = n.value;
    return number;
}

// A decimal character of the box: the form's, and a point wherever that is a comma (the
// numeric keypad's point, or a user used to one, means the decimal character there).
bool isDecimalKey(int keyCode, QChar decimalChar)
{
    return keyCode == decimalChar.unicode() || (decimalChar == u',' && keyCode == '.');
}

bool holdsDecimal(const QString& text, QChar decimalChar)
{
    return text.contains(decimalChar) || (decimalChar == u',' && text.contains(u'.'));
}

} // namespace

int Numeric_Key_Filter(int keyCode, NumericBoxState& box, double minimum, double maximum, bool decimalAllowed,
                       QChar decimalChar)
{
    // A box that holds something else than a number (or a lone minus) starts again empty.
    if (!box.text.isEmpty() && box.text != QLatin1String("-") && !readNumber(box.text, decimalChar, nullptr)) {
        box.text.clear();
        box.selectionStart = 0;
        box.selectionLength = 0;
    }
    const int len = static_cast<int>(box.text.size());
    const int selStart = std::clamp(box.selectionStart, 0, len);
    const int selLength = std::clamp(box.selectionLength, 0, len - selStart);

    if (keyCode == '-') {
        if (box.text.isEmpty())
            return keyCode;
        if (selStart == 0 && selLength == len) {
            box.text.clear();
            box.selectionStart = 0;
            box.selectionLength = 0;
            return keyCode;
        }
        return 0;
    }
    if (keyCode >= '0' && keyCode <= '9') {
        if (box.text.isEmpty())
            return keyCode;
        const QString result = box.text.left(selStart) + QChar(keyCode) + box.text.mid(selStart + selLength);
        double v = 0;
        if (!readNumber(result, decimalChar, &v))
            return 0;
        return (v < minimum || v > maximum) ? 0 : keyCode;
    }
    if (isDecimalKey(keyCode, decimalChar)) {
        if (!decimalAllowed || holdsDecimal(box.text, decimalChar))
            return 0;
        return keyCode;
    }
    if (keyCode == kKeyBackspace)
        return keyCode;
    return 0;
}

} // namespace kalvix
