#include "app/run_program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return kalvix::runKalvix4(app);
}
