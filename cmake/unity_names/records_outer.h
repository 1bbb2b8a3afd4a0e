// Read by self_test.cmake, never compiled: a namespace whose name fixture.h gives an inner one too.
#pragma once

namespace kalvix::records {
class OpenRecordWindow;
}
