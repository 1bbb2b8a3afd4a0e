#pragma once

#include "datafiles/model/logger_collection.h"

#include <QString>
#include <QStringList>

// The manifests of a button logger's, a Mk3 tag's or a network logger's data set, read from the
// logger or from a data file of any age, as the multi-channel and overlay graph windows, their
// prints, reports and exports show them: through shell/helpers/manifest_texts, as the windows of
// a serial logger show its own (control characters as blanks, an erased page as nothing set, a
// text longer than the logger holds cut with the cut word).
namespace kalvix::graphs {

// What the logger holds: a button logger two user manifest pages of 32 characters and an owner
// page of 32; a Mk3 tag two user manifests of 64 and an owner manifest of 64; the network logger
// a user manifest of 255 and an owner name of 64.
// The user manifest in those pieces (the network logger's is one), each trimmed.
QStringList dataSetUserManifestPieces(const DataSet& ds);
// The user manifest as one text, trimmed.
QString dataSetUserManifestText(const DataSet& ds);
// The owner manifest: "Not Set" when nothing is set.
QString dataSetOwnerManifestText(const DataSet& ds);

} // namespace kalvix::graphs
