#pragma once

#include "datafiles/multichannel/dew_point_mend.h"
#include "datafiles/multichannel/electrical_inputs_stored.h"
#include "datafiles/multichannel/multi_passwords.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace kalvix::jet {
class Recordset;
}

// Reading one stored download's row of a multi-channel data file into the data-set model, by the
// layout of its logger family (network, humidity button, temperature button, Mk3).
namespace kalvix::multichannel {

// Why a download could not be loaded, in the interface language, with the error's number.
struct LoadError {
    QString description;
    int number = 3265;
};

enum class LoadOutcome { Loaded, Declined, TooFewReadings, Unsupported, NotMultiChannel };

// What a load found that the user is told of once the file is let go.
struct LoadFindings {
    DewPointCheck dewPoint;                          // of a humidity button's download
    std::vector<ElectricalInput> electricalInputs;   // of a network download
};

// Loads the row rs stands on (download number record of a file the candidate cand opened) as a
// new data set at the end of Logger_Collection, its readings in trace element t. Asks the user
// about check values that fail. Throws LoadError where a column is missing or a value does not
// decode. NotMultiChannel for a candidate of no multi-channel type (nothing is read).
LoadOutcome loadDownloadRow(jet::Recordset& rs, const OpenCandidate& cand, int t, qint32 record, LoadFindings& findings);

} // namespace kalvix::multichannel
