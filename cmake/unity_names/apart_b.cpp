// Read by self_test.cmake, never compiled: the other half of apart_a.cpp's words.
#include "fixture.h"

using namespace kalvix::test::multi;   // no file names Download or Unused alone

namespace {

// A function hides no namespace: graphs::lines() still finds kalvix::graphs.
int graphs() { return 0; }

struct Second {
    int value;
    void show();
};

void PrintTo(const Second& s, std::ostream* os) { *os << s.value; }

}   // namespace

namespace kalvix {

struct Later;
class QWidget;
extern int g_shared;
using std::chrono::seconds;
using kalvix::test::keyOnly;
using namespace std::chrono_literals;

QString describe(double v) { return QString::number(v); }

void Second::show() {}

Widget::Widget() : m_a{1}, m_b(2) {}

template <>
struct hash<Second> {
    std::size_t operator()(const Second& s) const { return s.value; }
};

bool operator==(const Second& a, const Second& b) { return a.value == b.value; }

int digits(int v) { return v; }

}   // namespace kalvix

namespace kalvix::network {
namespace {
int lines() { return 0; }   // no lookup meets kalvix::graphs::lines
}
}   // namespace kalvix::network

Q_DECLARE_METATYPE(Second)

TEST(Suite, Two)
{
    struct Case {
        int value;
    };
    const Case cases[] = {{2}};
    const char* raw = R"(namespace { struct InRaw {}; })";
    const char* text = "namespace { struct InText {}; }";
    const char* kText = "shadow";
    EXPECT_EQ(cases[0].value, 2);
}
