#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The return request without its window: the checks of the customer's details, the country
// list, and the devices that have a history file.
namespace kalvix::output {

// The e-mail rule of the return request: no blank, exactly one "@", neither "@." nor ".@",
// a "." at least two characters behind the "@", no ".." from there on, no "." at the end.
bool IsValidEmail(const QString& email);

enum class RmaCheck { Ok, ContactShort, EmailShort, PhoneShort, AddressShort };
// The fields are taken trimmed; the first one too short is named.
RmaCheck checkRmaDetails(const QString& contact, const QString& email, const QString& phone, const QString& address);
QString rmaCheckMessage(RmaCheck check);

// The fixed country list (235 names) and the position preselected for the locale's country
// name: its first entry equal to it regardless of case, else "United Kingdom".
const QStringList& rmaCountries();
int defaultCountryIndex(const QString& localeCountry);
inline constexpr int kUnitedKingdomIndex = 220;

struct RmaDevice {
    QString historyPath;
    QString serial;
};
struct RmaModel {
    QString model;
    std::vector<RmaDevice> devices;
};
// The history files below `folder` ("#" model "__" serial ".ini", lower-case ending, a name
// containing "QM"), by model in the order first met, each model's devices by path. Model and
// serial come from the file's name only: a folder name with "#" or "__" changes nothing.
std::vector<RmaModel> scanRmaRecords(const QString& folder);

// The stored contact details (per-user settings, section "RMA").
struct RmaStoredDetails {
    QString contact, address, email, phone;
};
RmaStoredDetails loadRmaDetails();
void saveRmaDetails(const RmaStoredDetails& details);

} // namespace kalvix::output
