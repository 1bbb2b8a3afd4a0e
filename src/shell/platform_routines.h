#pragma once

#include "platform/prompt.h"

#include <QDateTime>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>

// The program's wrappers of operating-system facts and services: locale items, user and
// machine names, special and temporary folders, folder creation and write tests, file dates,
// opening documents, and the window-independent halves of a few window services.
namespace kalvix {

// ---- Locale -------------------------------------------------------------------------------

enum class LocaleItem {
    DecimalSeparator, ThousandsSeparator, CurrencySymbol, PositiveSign, NegativeSign,
    CountryEnglish, CountryNative, LanguageEnglish, LanguageNative,
    DateSeparator, TimeSeparator, TimeFormat, ShortDateFormat,
};

// One item of a locale ("" when the locale has none).
QString Get_Locale_Info(const QLocale& locale, LocaleItem item);
// One item of the locale the program's forms follow (the interface language's, the default
// QLocale); "?" when it cannot be read.
QString Get_User_Locale_Info(LocaleItem item);

QString Locale_Decimal_Separator();
QString Locale_Thousands_Separator();
QString Locale_Currency_Symbol();
QString Locale_Positive_Sign();
QString Locale_Negative_Sign();
// The desktop's country and language (its regional settings), not the interface language's.
QString Locale_Country_English();
QString Locale_Country_Native();
QString Locale_Language_Native();
QString Locale_Language_English();
QString Locale_Date_Separator();
QString Locale_Time_Separator();
QString Locale_Time_Format();
// Short-date pictures in upper case ("DD/MM/YYYY").
QString User_Short_Date_Format();
QString System_Short_Date_Format();
QString User_Default_Language_Name();
QString System_Default_Language_Name();
// month 1..12, day 1..7 (Monday first).
QString Locale_Month_Name(int month, bool abbreviated);
QString Locale_Day_Name(int day, bool abbreviated);

bool Country_Is_Switzerland(const QString& countryEnglish);
bool Country_Is_Switzerland();
// True when the locale writes 0.5 with a point (also when that cannot be told).
bool Decimal_Is_Point(const QLocale& locale);
bool Decimal_Is_Point();
// True when every code 0 to 255 survives a trip through the program's single-byte code page
// (Windows-1252) and back.
bool Is_Single_Byte_Code_Page();
// The code of the locale's decimal character when it is "." or ",", else the code of "."
// (App_Config's Decimal_Char).
qint16 Locale_Decimal_Char_Code(const QLocale& locale = QLocale());

// ---- Names --------------------------------------------------------------------------------

// The logged-on user's login name; "" when unknown.
QString Network_User_Name();
// The user's full name from the account database (the stand-in for the registered owner),
// "" when none.
QString Registered_Owner();
// The registered organisation has no counterpart here: "".
QString Registered_Organisation();
QString Computer_Name();

// ---- Folders and files --------------------------------------------------------------------

// The platform's special-folder numbers the program asks for.
inline constexpr qint32 kFolderDesktop = 0;
inline constexpr qint32 kFolderMyDocuments = 5;
inline constexpr qint32 kFolderAppData = 26;
inline constexpr qint32 kFolderLocalAppData = 28;
inline constexpr qint32 kFolderCommonAppData = 35;
inline constexpr qint32 kFolderWindows = 36;
inline constexpr qint32 kFolderProgramFiles = 38;

// The folder's path without a trailing separator. The common application data folder is
// paths::commonAppData(); documents and desktop live under KALVIX_DATA_ROOT when it is set.
// A known number without a folder here shows "The folder does not exist", an unknown one
// "An invalid folder ID was specified" (warning box); both give "".
QString Special_Folder_Path(qint32 folderId);
QString Desktop_Folder();
// There is no Windows folder here: "".
QString Windows_Folder();
// The path with a trailing separator ("/" for ""); a path that already ends with "/" or "\"
// is returned unchanged.
QString Add_Backslash(const QString& path);
// The temporary folder with a trailing "/".
QString Get_Temp_Path();
// A new, unique, empty file in the temporary folder whose name begins with the program's
// name; "" when it could not be made. The caller uses and deletes it.
QString Get_Temp_File_Name();

// Result codes of Make_Nested_Dirs. Paths here are POSIX paths: an absolute path starts at
// "/"; "relative" is any path that does not. A path rooted with "\" (the other system's form
// without a drive) gives NoDrive; there are no drives or network shares otherwise.
enum MakeDirsResult {
    MakeDirsOk = 0,            // exists or was created
    MakeDirsRelative = 1,
    MakeDirsNoDrive = 2,
    MakeDirsCreateFailed = 3,
    MakeDirsLooksLikeFile = 4, // the last part holds a "."
    MakeDirsBadPath = 5,       // empty, or holds a wildcard or NUL
};
int Make_Nested_Dirs(const QString& path);

// True when a file can be created in the folder. The probe is a uniquely named temporary file
// that is removed again: no file of the user's is ever touched. folder gains a trailing "/"
// when it lacks one (callers go on using the text).
bool Can_Write_Folder(QString& folder);
bool Can_Write_Folder(const QString& folder);
// 0 where a file can be made and written in folder; else the errno that refused it (ENOTDIR where
// it is no folder).
int Folder_Write_Error(const QString& folder);
// A disk or the user's quota on it is full (err from Folder_Write_Error).
bool Is_Disk_Full_Error(int err);
// The words for what Folder_Write_Error found: the disk full, else no write access.
QString Folder_Write_Refusal(int err);

// The file's last-modified time as a day value (0 when it cannot be read); afterwards the file
// is made read-only (write permission removed, jet::markReadOnly), even when the date could not
// be read, where the file has no other name (one with more is marked once judged a logger file).
double File_Modified_Date(const QString& fileName, const QString& folder);

// The text before the last separator ("/" or "\") is dropped.
QString File_Name_Part(const QString& path);
// Number of files in a folder (0 when it does not exist).
int Folder_File_Count(const QString& folder);
// Free bytes of the file system holding path (-1 when unknown).
qint64 Free_Bytes(const QString& path);

// There is no registry here: false and an empty text.
bool Read_Registry_Text(quint32 rootKey, const QString& keyPath, const QString& valueName, QString& text);

// ---- Shell --------------------------------------------------------------------------------

// Opens a document, folder or address with the desktop's default application. A text with a
// scheme ("https:", "mailto:", "file:") is an address, anything else a local path; never a
// command line. The desktop is asked first whether it has an application for it: when it has
// none the user is told so at once. A failure shows its message in a warning box and gives
// false: failureText when the caller gives one, otherwise a text that says why.
bool Open_Url(const QString& target, const QString& failureText = QString(),
              PromptIcon failureIcon = PromptIcon::Exclamation);
// Tests replace the desktop opener (no question asked first); nullptr restores the desktop.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
// The same for an e-mail address ("Error opening email application").
bool Open_Email(const QString& address);
// What the user is told when no text editor of the desktop opens a text file (the log, the
// settings file): what this desktop lacks, and where the file is, to open it another way.
QString No_Text_Editor_Text(const QString& path);

// ---- Window services (window-independent halves) -------------------------------------------

// Where Centre_Child_Form puts a child window inside the main window (all sizes in one unit):
// top = (main height - child height) / 2 - (toolbar height + status bar height),
// left = (main width - child width) / 2; each becomes 0 when below the main size / 15.
QPoint centredChildPosition(const QSize& mainSize, int toolbarHeight, int statusBarHeight, const QSize& childSize);

// Sum of the column widths (without the last unless includeLast); 100 when the sum is 0.
int Grid_Columns_Width(const QVector<int>& columnWidths, bool includeLast);

// The text box a numeric key filter works on.
struct NumericBoxState {
    QString text;
    int selectionStart = 0;   // caret position when nothing is selected
    int selectionLength = 0;
};
inline constexpr int kKeyBackspace = 8;
// The key to use for a key press in a numeric box (0 drops it). May empty the box (text that
// is neither a number nor "-") and clears a whole-text selection before a "-".
int Numeric_Key_Filter(int keyCode, NumericBoxState& box, double minimum, double maximum, bool decimalAllowed,
                       QChar decimalChar);

} // namespace kalvix
