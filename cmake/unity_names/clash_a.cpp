// Read by self_test.cmake, never compiled: each name here that clash_b.cpp defines too must be
// reported, in whatever form and namespace each file defines it.
#include "fixture.h"

#define OPEN_BRACE {

using namespace kalvix::test;
using namespace kalvix::test::records;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

struct Ch {
    int scale;
};

enum Colour { Red, Green };

using Row = std::vector<int>;
typedef int (*Handler)(int);

QString res(int id) { return QString::number(id); }

template <class T>
T twice(T v) { return v + v; }

const auto square = [](int x) { return x * x; };

constexpr std::array<int, 2> kPair{1, 2};

decltype(auto) firstOf(const Row& r) { return r.front(); }

// Beside kalvix::test::delayedType, which the using-directive above brings in.
bool delayedType(int t) { return t == 3; }

using test::pump;
using serial::probe;

}   // namespace

namespace kalvix {

static int helper() { return 1'000; }

inline int sharedInline(int v) { return v; }

const int kLimit = 3;

class Fixture : public ::testing::Test {
protected:
    Fixture() : m_value{'{'} {}
    char m_value;
};

Widget::Widget() : m_a{u'}'}, m_b(2) {}

namespace {
struct AfterInitialisers {};
}   // namespace

}   // namespace kalvix

static struct stat statOf(const char* path) { struct stat st {}; ::lstat(path, &st); return st; }

TEST(Suite, Case)
{
    EXPECT_EQ(Red, 0);
    const Download d;   // records' here, but multi's too after clash_b.cpp's using-directive
    EXPECT_TRUE(d.isEmpty());
}
