#include "reportgraph/axis_settings.h"

#include "shell/helpers/rounding.h"
#include "shell/ole_date.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace kalvix::reportgraph {

namespace {

std::optional<float> number(const QString& s)
{
    bool ok = false;
    const float v = QLocale().toFloat(s.trimmed(), &ok);
    if (ok)
        return v;
    const float c = QLocale::c().toFloat(s.trimmed(), &ok);
    return ok ? std::optional<float>(c) : std::nullopt;
}

std::optional<double> dateOf(const QString& s)
{
    const QDateTime dt = QLocale::c().toDateTime(s.trimmed(), QString::fromLatin1(kAxisDateFormat));
    if (!dt.isValid())
        return std::nullopt;
    return oledate::fromDateTime(dt);
}

} // namespace

AxisEntries axisEntriesFor(const Report_Graph_View& view, const GraphData& data)
{
    const float scale = data.settings.Value_Scale;
    const float mx = float(scale * view.Y_Max / 1000.0);
    const float mn = float(view.Y_Min / 1000.0 * scale);
    AxisEntries e;
    e.maximum = QString::number(mx, 'f', 2);
    e.minimum = QString::number(mn, 'f', 2);
    if (e.maximum == e.minimum) {
        e.maximum = QString::number(mx, 'f', 4);
        e.minimum = QString::number(mn, 'f', 4);
    }
    e.start = oledate::toDateTime(view.X_Start).toString(QString::fromLatin1(kAxisDateFormat));
    e.end = oledate::toDateTime(view.X_End).toString(QString::fromLatin1(kAxisDateFormat));
    return e;
}

QString applyAxisEntries(Report_Graph_View& view, const AxisEntries& e, const GraphData& data)
{
    const auto mx = number(e.maximum);
    if (!mx)
        return text(1349, "Max value must be numeric");
    const auto mn = number(e.minimum);
    if (!mn)
        return text(1352, "Min value must be numeric");
    if (*mx < *mn)
        return text(1350, "Max value must be higher than Min value");
    if (std::abs(*mx - *mn) < 0.01f)
        return text(1351, "Span must be greater than 0.01");
    const auto start = dateOf(e.start);
    const auto end = dateOf(e.end);
    if (!start || !end)
        return text(1354, "Date format not recognised");
    if (!(*start < *end))
        return text(1348, "Start time must be prior to end time");

    const double scale = data.settings.Value_Scale;
    view.Y_Max = *mx / scale * 1000.0;
    view.Y_Min = qint32(roundHalfEvenToInteger(*mn / scale * 1000.0));
    view.Y_Span = qint32(roundHalfEvenToInteger(view.Y_Max - view.Y_Min));
    view.Y_Centre = qint32(roundHalfEvenToInteger((view.Y_Max + view.Y_Min) / 2.0));
    view.X_Start = *start;
    view.X_End = *end;
    view.X_Centre = (*start + *end) / 2;
    view.X_Span = *end - *start;
    Set_Y_Range(view, data);
    Set_X_Tick_Interval(view);
    Visible_Index_Range(view, *data.readings);
    view.Snap1_Set = view.Snap2_Set = false;
    view.Snap1_Time = 0;
    view.Cursor_Hidden = true;
    view.Snap_Time = 0;
    view.Snap_Value = 0;
    return {};
}

} // namespace kalvix::reportgraph
