#pragma once

#include "output/pdf_page_frame.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The return request form: a one-page PDF made beside a button logger's device history file
// (same name, ending "pdf"), with the instructions, the customer's details, the device, its
// last operation, its issue, read and error histories, the computer's system, the graph
// picture of its last download (the history file's "jpg" sibling, when present), a header and
// the supplier's return address at the foot. The form's own texts are fixed English texts;
// the values are printed as the history file stores them.
namespace kalvix::output {

struct RmaContact {
    QString name, address, email, phone, country;
};

// What the form takes from outside the history file.
struct RmaContext {
    PdfMargins margins;
    QString title;                 // the application title + " PDF"
    QString applicationTitle;
    QString company;
    QString createdAt;             // the creation date and time as the user's locale writes them
    int versionMajor = 0, versionMinor = 0, versionRevision = 0;
    QString contactLine;           // [SUPPLIER] CONTACT_LINE, "?" when absent
    QString postalAddress;         // [SUPPLIER] POSTAL_ADDRESS
    QString webAddress;            // [SUPPLIER] WEB_ADDRESS
    QString systemLabel;           // "Windows Version", or "Operating System" elsewhere
    QString systemText;            // name, service pack, bitness and version numbers
};
RmaContext currentRmaContext(const QDateTime& now);

// The history path with its last three characters replaced by `suffix` ("pdf", "jpg").
QString rmaSiblingPath(const QString& historyPath, const QString& suffix);
// A stored history date as the history files are read (history::parseHistoryDate): ISO 8601 as
// they write it, or a date of the user's locale as earlier files did, as a day value; nullopt for
// anything else.
std::optional<double> historyDate(const QString& text);
// The model of a family code ("QM21" for 0 ...); the stored text for anything else.
QString rmaDeviceType(const QString& storedType);

struct RmaOutcome {
    bool written = false;
    QString path;
    QString error;
};
// Writes the form of the history file; a failure leaves no file behind.
RmaOutcome writeRmaReport(const QString& historyPath, const RmaContact& contact, const RmaContext& ctx);

// The command of the return request window: -1 when the PDF was written, 0 otherwise (the
// window then shows "Error creating RMA report"); the reason is written to the diagnostic log.
qint16 Make_RMA_PDF(const QString& historyPath, const QString& contact, const QString& address, const QString& email,
                    const QString& phone, const QString& country);

} // namespace kalvix::output
