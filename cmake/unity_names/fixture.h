// Read by self_test.cmake, never compiled: the names a header of the project declares.
#pragma once

namespace kalvix {

class Clock;
struct Defined;
QString describe(int v);
bool isButtonType(int code);

namespace test {
bool delayedType(int t);
}

namespace graphs {
int lines();
}

}   // namespace kalvix
