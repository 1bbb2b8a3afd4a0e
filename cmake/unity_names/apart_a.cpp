// Read by self_test.cmake, never compiled: the same words as apart_b.cpp, in none of the places
// where a batch would join them.
#include "fixture.h"

#include <sys/stat.h>

/* namespace { struct Quoted {}; } */
// namespace { struct Commented {}; }
static const char* const kText = "namespace { struct InText {}; }";

using namespace kalvix::test::records;

namespace {

const char* raw() { return R"x(namespace { struct InRaw {}; } )" )x"; }

struct First {
    int value;
    void show();
};

void PrintTo(const First& f, std::ostream* os) { *os << f.value; }

}   // namespace

namespace kalvix {

struct Later;
class QWidget;
extern int g_shared;
using std::chrono::seconds;
using test::keyOnly;
using namespace std::chrono_literals;

QString describe(int v) { return QString::number(v); }

struct Defined {
    int value;
};

void First::show() {}

Widget::Widget() : m_a{1}, m_b(2) {}

template <>
struct hash<First> {
    std::size_t operator()(const First& f) const { return f.value; }
};

bool operator==(const First& a, const First& b) { return a.value == b.value; }

int digits() { return 1'000'000 + 'a' + u'b'; }

}   // namespace kalvix

Q_DECLARE_METATYPE(First)

TEST(Suite, One)
{
    struct Case {
        int value;
    };
    const Case cases[] = {{1}};
    EXPECT_EQ(cases[0].value, 1);
}
