#pragma once

#include "shell/types/tag_setup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The content of the logger information window: a tree of text nodes built once from the
// logger record and the program state when the window opens. Widget-free so that it can be
// checked per logger type; the window only copies it into a tree view.
namespace kalvix::reportgraph {

struct InfoNode {
    QString key;      // unique, fixed
    QString parent;   // empty for the root
    QString text;
};

struct LoggerInfoInputs {
    QByteArray readerLog;                 // Reader_Log_Bytes, 32 bytes per entry
    bool calibrationChecksumOk = true;
    bool temperatureReadings = true;
    bool fahrenheit = false;
    bool electricalView = false;
    bool dataFromFile = false;
    bool dataSaved = false;
    QString unitText = QStringLiteral("°C");   // unit text of the shown temperature scale

    // From App_Config, Reader_Log_Bytes and the current unit text.
    static LoggerInfoInputs fromProgramState();
};

struct LoggerInfoTree {
    QString caption;
    std::vector<InfoNode> nodes;   // in screen order: every node follows its parent
    QStringList expanded;          // keys of the nodes shown open

    const InfoNode* find(const QString& key) const;
    // Texts of the children of a node, in order.
    QStringList childTexts(const QString& key) const;
};

// Builds the tree. A user or owner manifest made of a single NUL is emptied in the record
// itself (types 3 to 10), as the stored record would otherwise keep showing it.
LoggerInfoTree Build_Logger_Info_Tree(TagSetup& setup, const LoggerInfoInputs& in);

// Sample-rate text of the information tree (its own set of logger types).
QString infoSampleRateText(const TagSetup& setup);
// An alarm delay of `samples` periods as "D Day H Hours M mins S Secs".
QString alarmDelayText(int samples, double sampleRateDays);

} // namespace kalvix::reportgraph
