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

// Two namespaces that declare the same names, which files bring in beside each other.
namespace test::records {
using Download = QMap<QString, int>;
struct Unused;
}
namespace test::multi {
struct Download;
struct Unused;
}

namespace graphs {
int lines();
}

}   // namespace kalvix
