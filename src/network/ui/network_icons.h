#pragma once

#include <QIcon>

// The small pictures of the network windows, drawn rather than shipped.
namespace kalvix::network {

QIcon loggerIcon(bool alarm);          // device list rows: normal, alarm
QIcon realtimeIcon(int image);         // RealtimeImage: alarm, rising, steady, falling, out of range

} // namespace kalvix::network
