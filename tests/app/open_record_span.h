#pragma once
// Open Record's dates set as a user sets them before pressing Filter: from the earliest day the
// window takes to the latest. Its own range is counted back from the clock, and a test's records
// hold the dates of their fixtures and files written whenever the test runs: widened, the list
// shows them at any date the clock stands at.
#include "datafiles/ui/open_record_window.h"

#include <QDateEdit>

namespace kalvix::test {

inline void listEveryRecord(kalvix::records::OpenRecordWindow& open)
{
    open.startDate()->setDate(open.startDate()->minimumDate());
    open.stopDate()->setDate(open.stopDate()->maximumDate());
    open.applyFilter();
}

} // namespace kalvix::test
