// Read by self_test.cmake, never compiled: the other half of clash_a.cpp's names.
#include "records_outer.h"

using namespace kalvix::test::multi;

namespace kalvix::graphs {
namespace {

enum class Ch { One, Two };

constexpr int Red = 2;

struct Row {};
using Handler = std::function<void()>;

QString res(int id, const char* english) { return english + QString::number(id); }

int twice(int v) { return 2 * v; }

int square(int x) { return x * x; }

const QString kPair = QStringLiteral("pair");

int firstOf(int v) { return v; }

void pump() {}
using network::probe;

}   // namespace

static void helper(int) {}

class sharedInline {};

constexpr double kLimit = 3.5;

struct Fixture {};

}   // namespace kalvix::graphs

namespace kalvix::test {
namespace {
using Clock = std::chrono::steady_clock;   // hides kalvix::Clock
}

// kalvix::records here, but kalvix::test::records after clash_a.cpp, which includes fixture.h
void listEveryRecord(records::OpenRecordWindow& window);
}   // namespace kalvix::test

namespace kalvix::reportgraph {
namespace {
bool isButtonType(int t) { return t == 11; }   // hides kalvix::isButtonType
}
}   // namespace kalvix::reportgraph

namespace {
struct AfterInitialisers {};
int statOf = 0;
int stat = 0;   // "struct stat statOf(...)" defines no stat
}   // namespace
