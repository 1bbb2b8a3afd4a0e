/*
 * Supplies the data side of a return request: checks on the typed details, the country list with
 * its preselection, the devices found in a history folder, and the customer details kept between
 * sessions. The checks return a code that rmaCheckMessage turns into text, and defaultCountryIndex
 * returns a position in the list of rmaCountries. The folder scan takes model and serial from file
 * names alone and opens no file. Nothing here holds changing state in memory; the customer details
 * live in the user settings under one section.
 */
#include "output/rma_request.h"

#include "shell/config.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace kalvix::output {

bool IsValidEmail(const QString& email)
{
    // The text is not trimmed, so a blank at either end also makes the address invalid.
    if (email.contains(QLatin1Char(' ')))
        return false;
    // First and last "@" must be the same one, which proves with two searches that there is
    // exactly one.
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at < 0 || email.lastIndexOf(QLatin1Char('@')) != at)
        return false;
    // No dot may touch the "@" on either side. This also means that the character right behind it
    // is no dot, so the searches below can start one further on.
    if (email.contains(QStringLiteral("@.")) || email.contains(QStringLiteral(".@")))
        return false;
    // From the second character behind the "@" on.
    const qsizetype from = at + 2;
    if (email.indexOf(QLatin1Char('.'), from) < 0)
        return false;
    // Starts at the same place as the search above, so only the part behind the "@" is tested for
    // double dots.
    if (email.indexOf(QStringLiteral(".."), from) >= 0)
        return false;
    // A dot at the very end would satisfy the search for a dot without anything following it.
    return !email.endsWith(QLatin1Char('.'));
}

// Reports the first field that fails, in the order contact, email, phone, address, so a user with
// several short fields learns of them one at a time. Lengths are taken after trimming, so blanks
// do not help to reach the minimum.
RmaCheck checkRmaDetails(const QString& contact, const QString& email, const QString& phone, const QString& address)
{
    if (contact.trimmed().size() <= 3)
        return RmaCheck::ContactShort;
    if (email.trimmed().size() <= 5)
        return RmaCheck::EmailShort;
    if (phone.trimmed().size() <= 5)
        return RmaCheck::PhoneShort;
    if (address.trimmed().size() <= 9)
        return RmaCheck::AddressShort;
    return RmaCheck::Ok;
}

// Ok gives an empty text. The switch has no default, so compilers that warn about unhandled
// enumerators point here when a new check result is added.
QString rmaCheckMessage(RmaCheck check)
{
    switch (check) {
    case RmaCheck::ContactShort: return QStringLiteral("Contact name is to short");
    case RmaCheck::EmailShort: return QStringLiteral("Email address is to short");
    case RmaCheck::PhoneShort: return QStringLiteral("Phone number is to short");
    case RmaCheck::AddressShort: return QStringLiteral("Address is to short");
    case RmaCheck::Ok: break;
    }
    return {};
}

// Built on the first call and shared by all later ones, so the returned reference stays valid
// until the program's static objects are destroyed. Positions matter as well as texts:
// defaultCountryIndex returns an index into this list, and an entry inserted or removed shifts the
// index of everything behind it.
const QStringList& rmaCountries()
{
    static const QStringList list = {
        QStringLiteral("Afghanistan"),
        QStringLiteral("Albania"),
        QStringLiteral("Algeria"),
        QStringLiteral("American Samoa"),
        QStringLiteral("Andorra"),
        QStringLiteral("Angola"),
        QStringLiteral("Anguilla"),
        QStringLiteral("Antarctica"),
        QStringLiteral("Antigua and Barbuda"),
        QStringLiteral("Argentina"),
        QStringLiteral("Armenia"),
        QStringLiteral("Australia"),
        QStringLiteral("Austria"),
        QStringLiteral("Azerbaijan"),
        QStringLiteral("Bahamas"),
        QStringLiteral("Bahrain"),
        QStringLiteral("Bangladesh"),
        QStringLiteral("Barbados"),
        QStringLiteral("Belarus"),
        QStringLiteral("Belgium"),
        QStringLiteral("Belize"),
        QStringLiteral("Benin"),
        QStringLiteral("Bermuda"),
        QStringLiteral("Bhutan"),
        QStringLiteral("Bolivia"),
        QStringLiteral("Bosnia and Herzegovina"),
        QStringLiteral("Botswana"),
        QStringLiteral("Bouvet Island"),
        QStringLiteral("Brazil"),
        QStringLiteral("British Indian Ocean Territory"),
        QStringLiteral("Brunei"),
        QStringLiteral("Bulgaria"),
        QStringLiteral("Burkina Faso"),
        QStringLiteral("Burundi"),
        QStringLiteral("Cambodia"),
        QStringLiteral("Cameroon"),
        QStringLiteral("Canada"),
        QStringLiteral("Cape Verde"),
        QStringLiteral("Cayman Islands"),
        QStringLiteral("Central African Republic"),
        QStringLiteral("Chad"),
        QStringLiteral("Chile"),
        QStringLiteral("China"),
        QStringLiteral("Christmas Island"),
        QStringLiteral("Cocos (Keeling) Islands"),
        QStringLiteral("Colombia"),
        QStringLiteral("Comoros"),
        QStringLiteral("Congo"),
        QStringLiteral("Cook Islands"),
        QStringLiteral("Costa Rica"),
        QStringLiteral("Côte d'Ivoire"),
        QStringLiteral("Croatia (Hrvatska)"),
        QStringLiteral("Cuba"),
        QStringLiteral("Czech Republic"),
        QStringLiteral("Congo"),
        QStringLiteral("Denmark"),
        QStringLiteral("Djibouti"),
        QStringLiteral("Dominica"),
        QStringLiteral("Dominican Republic"),
        QStringLiteral("East Timor"),
        QStringLiteral("Ecuador"),
        QStringLiteral("Egypt"),
        QStringLiteral("Salvador"),
        QStringLiteral("Equatorial Guinea"),
        QStringLiteral("Eritrea"),
        QStringLiteral("Estonia"),
        QStringLiteral("Ethiopia"),
        QStringLiteral("Falkland Islands (Islas Malvinas)"),
        QStringLiteral("Faroe Islands"),
        QStringLiteral("Fiji Islands"),
        QStringLiteral("Finland"),
        QStringLiteral("France"),
        QStringLiteral("French Guiana"),
        QStringLiteral("French Polynesia"),
        QStringLiteral("French Southern and Antarctic Lands"),
        QStringLiteral("Gabon"),
        QStringLiteral("Gambia"),
        QStringLiteral("Georgia"),
        QStringLiteral("Germany"),
        QStringLiteral("Ghana"),
        QStringLiteral("Gibraltar"),
        QStringLiteral("Greece"),
        QStringLiteral("Greenland"),
        QStringLiteral("Grenada"),
        QStringLiteral("Guadeloupe"),
        QStringLiteral("Guam"),
        QStringLiteral("Guatemala"),
        QStringLiteral("Guinea"),
        QStringLiteral("Guinea-Bissau"),
        QStringLiteral("Guyana"),
        QStringLiteral("Haiti"),
        QStringLiteral("Heard Island and McDonald Islands"),
        QStringLiteral("Honduras"),
        QStringLiteral("Hong Kong SAR"),
        QStringLiteral("Hungary"),
        QStringLiteral("Iceland"),
        QStringLiteral("India"),
        QStringLiteral("Indonesia"),
        QStringLiteral("Iran"),
        QStringLiteral("Iraq"),
        QStringLiteral("Ireland"),
        QStringLiteral("Israel"),
        QStringLiteral("Italy"),
        QStringLiteral("Jamaica"),
        QStringLiteral("Japan"),
        QStringLiteral("Jordan"),
        QStringLiteral("Kazakhstan"),
        QStringLiteral("Kenya"),
        QStringLiteral("Kiribati"),
        QStringLiteral("Korea"),
        QStringLiteral("Kuwait"),
        QStringLiteral("Kyrgyzstan"),
        QStringLiteral("Laos"),
        QStringLiteral("Latvia"),
        QStringLiteral("Lebanon"),
        QStringLiteral("Lesotho"),
        QStringLiteral("Liberia"),
        QStringLiteral("Libya"),
        QStringLiteral("Liechtenstein"),
        QStringLiteral("Lithuania"),
        QStringLiteral("Luxembourg"),
        QStringLiteral("Macao SAR"),
        QStringLiteral("Macedonia, Former Yugoslav Republic of"),
        QStringLiteral("Madagascar"),
        QStringLiteral("Malawi"),
        QStringLiteral("Malaysia"),
        QStringLiteral("Maldives"),
        QStringLiteral("Mali"),
        QStringLiteral("Malta"),
        QStringLiteral("Marshall Islands"),
        QStringLiteral("Martinique"),
        QStringLiteral("Mauritania"),
        QStringLiteral("Mauritius"),
        QStringLiteral("Mayotte"),
        QStringLiteral("Mexico"),
        QStringLiteral("Micronesia"),
        QStringLiteral("Moldova"),
        QStringLiteral("Monaco"),
        QStringLiteral("Mongolia"),
        QStringLiteral("Montserrat"),
        QStringLiteral("Morocco"),
        QStringLiteral("Mozambique"),
        QStringLiteral("Myanmar"),
        QStringLiteral("Namibia"),
        QStringLiteral("Nauru"),
        QStringLiteral("Nepal"),
        QStringLiteral("Netherlands"),
        QStringLiteral("Netherlands Antilles"),
        QStringLiteral("New Caledonia"),
        QStringLiteral("New Zealand"),
        QStringLiteral("Nicaragua"),
        QStringLiteral("Niger"),
        QStringLiteral("Nigeria"),
        QStringLiteral("Niue"),
        QStringLiteral("Norfolk Island"),
        QStringLiteral("North Korea"),
        QStringLiteral("Northern Mariana Islands"),
        QStringLiteral("Norway"),
        QStringLiteral("Oman"),
        QStringLiteral("Pakistan"),
        QStringLiteral("Palau"),
        QStringLiteral("Panama"),
        QStringLiteral("Papua New Guinea"),
        QStringLiteral("Paraguay"),
        QStringLiteral("Peru"),
        QStringLiteral("Philippines"),
        QStringLiteral("Pitcairn Islands"),
        QStringLiteral("Poland"),
        QStringLiteral("Portugal"),
        QStringLiteral("Puerto Rico"),
        QStringLiteral("Qtar"),
        QStringLiteral("Reunion"),
        QStringLiteral("Romania"),
        QStringLiteral("Russia"),
        QStringLiteral("Rwanda"),
        QStringLiteral("Samoa"),
        QStringLiteral("San Marino"),
        QStringLiteral("São Tomé and Príncipe"),
        QStringLiteral("Saudi Arabia"),
        QStringLiteral("Senegal"),
        QStringLiteral("Serbia and Montenegro"),
        QStringLiteral("Seychelles"),
        QStringLiteral("Sierra Leone"),
        QStringLiteral("Singapore"),
        QStringLiteral("Slovakia"),
        QStringLiteral("Slovenia"),
        QStringLiteral("Solomon Islands"),
        QStringLiteral("Somalia"),
        QStringLiteral("South Africa"),
        QStringLiteral("South Georgia and the South Sandwich Islands"),
        QStringLiteral("Spain"),
        QStringLiteral("Sri Lanka"),
        QStringLiteral("St. Helena"),
        QStringLiteral("St. Kitts and Nevis"),
        QStringLiteral("St. Lucia"),
        QStringLiteral("St. Pierre and Miquelon"),
        QStringLiteral("Vincent and the Grenadines"),
        QStringLiteral("Sudan"),
        QStringLiteral("Suriname"),
        QStringLiteral("Svalbard and Jan Mayen"),
        QStringLiteral("Swaziland"),
        QStringLiteral("Sweden"),
        QStringLiteral("Switzerland"),
        QStringLiteral("Syria"),
        QStringLiteral("Taiwan"),
        QStringLiteral("Tajikistan"),
        QStringLiteral("Tanzania"),
        QStringLiteral("Thailand"),
        QStringLiteral("Togo"),
        QStringLiteral("Tokelau"),
        QStringLiteral("Tonga"),
        QStringLiteral("Trinidad and Tobago"),
        QStringLiteral("Tunisia"),
        QStringLiteral("Turkey"),
        QStringLiteral("Turkmenistan"),
        QStringLiteral("Turks and Caicos Islands"),
        QStringLiteral("Tuvalu"),
        QStringLiteral("Uganda"),
        QStringLiteral("Ukraine"),
        QStringLiteral("United Arab Emirates"),
        QStringLiteral("United Kingdom"),
        QStringLiteral("United States"),
        QStringLiteral("United States Minor Outlying Islands"),
        QStringLiteral("Uruguay"),
        QStringLiteral("Uzbekistan"),
        QStringLiteral("Vanuatu"),
        QStringLiteral("Vatican City"),
        QStringLiteral("Venezuela"),
        QStringLiteral("Viet Nam "),
        QStringLiteral("Virgin Islands "),
        QStringLiteral("Virgin Islands"),
        QStringLiteral("Wallis and Futuna"),
        QStringLiteral("Yemen"),
        QStringLiteral("Zambia"),
        QStringLiteral("Zimbabwe")
    };
    return list;
}

// Finds the list position for a country name, ignoring case: "GERMANY" and "Germany" give the same
// index. The whole text has to match, so a longer or differently worded name falls through to the
// default.
int defaultCountryIndex(const QString& localeCountry)
{
    if (!localeCountry.isEmpty()) {
        const QStringList& list = rmaCountries();
        // Searches from the front, so the first of several equal entries wins.
        for (int i = 0; i < list.size(); ++i)
            if (list[i].compare(localeCountry, Qt::CaseInsensitive) == 0)
                return i;
    }
    // Reached for an empty name as well as for an unknown one, so the caller always gets an index
    // to preselect. The constant is kept apart from the list and has to be adjusted when entries
    // before that country change.
    return kUnitedKingdomIndex;
}

// Groups the history files below a folder by model. The name must have the form
// "<anything>#<model>__<serial>.ini"; other files are passed over without notice. The same serial
// found in two subfolders gives two devices, as nothing is merged by serial.
std::vector<RmaModel> scanRmaRecords(const QString& folder)
{
    QStringList paths;
    // An empty folder text gives an empty result without a directory being searched.
    if (!folder.isEmpty()) {
        // The pattern only narrows the search: it matches "QM" anywhere in the name, and the model
        // is decided further down by the separators.
        QDirIterator it(folder, {QStringLiteral("*QM*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
    }
    // The directory iterator promises no order. Sorting makes the result repeatable: models appear
    // in the order of their first path, and devices within a model in path order.
    paths.sort();
    std::vector<RmaModel> models;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // Only the extension goes: a serial may itself end in "ini".
        if (!name.endsWith(QStringLiteral(".ini"), Qt::CaseSensitive))
            continue;
        // Both searches take the first occurrence, so a name with "__" before its "#" is skipped
        // even when another "__" follows later.
        const qsizetype hash = name.indexOf(QLatin1Char('#'));
        const qsizetype sep = name.indexOf(QStringLiteral("__"));
        if (hash < 0 || sep < 0 || sep < hash)
            continue;
        // In "Log#QM21__ABCini.ini" the "#" is at 3 and "__" at 8, so 4 characters from position 4
        // give "QM21".
        const QString model = name.mid(hash + 1, sep - hash - 1);
        // Takes what lies between "__" and the 4 characters of ".ini". In the same name, 20
        // characters long, that is 20 - 4 - 10 = 6 characters from position 10, "ABCini". The
        // length cannot fall below 0, since "__" has to end before the extension starts.
        const QString serial = name.mid(sep + 2, name.size() - 4 - (sep + 2));
        // Names such as "x#__1.ini" or "x#QM21__.ini" have both separators but leave one part
        // empty.
        if (model.isEmpty() || serial.isEmpty())
            continue;
        // A linear search keeps the models in the order they were found, which a map sorted by key
        // would not. The comparison is case-sensitive, so two spellings make two groups.
        auto m = std::find_if(models.begin(), models.end(), [&](const RmaModel& x) { return x.model == model; });
        // insert may move the vector's storage, so m is taken anew from its result and points at
        // the added model for the push below.
        if (m == models.end())
            m = models.insert(models.end(), RmaModel{model, {}});
        m->devices.push_back({path, serial});
    }
    return models;
}

namespace {
// Loading and saving share this section; changing it would leave details saved earlier unread.
const QString kSection = QStringLiteral("RMA");
// Hands an empty text as the default, so a key not yet saved is meant to load as an empty field.
QString stored(const char* key)
{
    return Get_User_Setting(kAppTitle, kSection, QLatin1String(key), QString()).toString();
}
} // namespace

// The braces fill the structure by position, so the keys must be listed in the order of its
// members. The country is not among the stored details.
RmaStoredDetails loadRmaDetails()
{
    return {stored("CUSTOMER"), stored("ADDRESS"), stored("EMAIL"), stored("PHONE")};
}

// Writes the same four keys that loadRmaDetails reads, so a renamed key has to change in both. The
// texts are stored as given, without trimming or checks; a caller that wants only valid details
// kept has to run checkRmaDetails first.
void saveRmaDetails(const RmaStoredDetails& d)
{
    Save_User_Setting(kAppTitle, kSection, QStringLiteral("CUSTOMER"), d.contact);
    Save_User_Setting(kAppTitle, kSection, QStringLiteral("ADDRESS"), d.address);
    Save_User_Setting(kAppTitle, kSection, QStringLiteral("EMAIL"), d.email);
    Save_User_Setting(kAppTitle, kSection, QStringLiteral("PHONE"), d.phone);
}

} // namespace kalvix::output
