#pragma once

class QWidget;

// Puts the Open Record window (action 1) and the archive window (the options dialog's
// "Archive Files") behind the program's hooks, and routes opened single-trace records to the
// serial decoders, which show the report graph.
namespace kalvix::records {

struct SingleTraceDecoders {
    bool (*mk1)() = nullptr;
    bool (*mk2)() = nullptr;
    bool (*thermistor)() = nullptr;
    bool (*current)() = nullptr;
    bool (*voltage)(int range) = nullptr;
};

void installOpenRecordWindow(QWidget* mainWindow, const SingleTraceDecoders& decoders);

} // namespace kalvix::records
