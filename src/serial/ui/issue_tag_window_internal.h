// Small helpers shared by the issue dialog's source files; not for use outside them.
#pragma once

#include "serial/issuedialog/alarm_limits.h"
#include "serial/issuedialog/issue_form_texts.h"
#include "shell/helpers/date_texts.h"
#include "shell/msgbox.h"
#include "shell/strings.h"

#include <QDateTime>
#include <QString>

namespace kalvix::serial::issuetag {

inline constexpr int kTabGeneral = 0, kTabAlarm = 1, kTabDelay = 2, kTabManifest = 3, kTabEngineering = 4,
                     kTabHumidity = 5, kTabCalibration = 6;

inline QString langText(const char* section, const char* key)
{
    return Language_Text(QLatin1String(section), QLatin1String(key));
}

template <typename W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

inline QString elementName(const char* base, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(base)).arg(i); }

inline bool isNotSetText(const QString& text) { return issuedialog::isNotSet(text, resText(212)); }

// Every date and time of the dialog in the forms' one form.
inline QString timeText(const QDateTime& t) { return Display_Time_Text(t.time()); }
inline QString dateText(const QDateTime& t) { return Display_Date_Text(t.date(), DateForm::Entry); }

} // namespace kalvix::serial::issuetag
