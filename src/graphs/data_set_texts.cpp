/*
 * Picks a data set's manifest text and the limits that belong to its logger type, then leaves
 * trimming and cutting to the shared manifest helpers.
 */
#include "graphs/data_set_texts.h"

#include "shell/helpers/manifest_texts.h"

#include <variant>

namespace kalvix::graphs {

namespace {

struct ManifestCapacity {
    QList<int> userPieces;
    int owner = 0;
};

ManifestCapacity capacityOf(const DataSet& ds)
{
    if (std::holds_alternative<iButton_Class>(ds))
        return {{32, 32}, 32};
    if (std::holds_alternative<QM46xMk3TagClass>(ds))
        return {{64, 64}, 64};
    // Every other type in the variant ends up here, so a new one needs its own branch above if its
    // limits differ from 255 and 64.
    return {{255}, 64};
}

// Joined length of the pieces: {32, 32} gives 64, {64, 64} gives 128.
int userCapacity(const ManifestCapacity& c)
{
    int sum = 0;
    for (const int length : c.userPieces)
        sum += length;
    return sum;
}

} // namespace

QStringList dataSetUserManifestPieces(const DataSet& ds)
{
    const QString& stored = std::visit([](const auto& d) -> const QString& { return d.UserManifestText; }, ds);
    return manifestPieces(stored, capacityOf(ds).userPieces);
}

QString dataSetUserManifestText(const DataSet& ds)
{
    const QString& stored = std::visit([](const auto& d) -> const QString& { return d.UserManifestText; }, ds);
    return manifestWhole(stored, userCapacity(capacityOf(ds)));
}

QString dataSetOwnerManifestText(const DataSet& ds)
{
    const QString& stored = std::visit([](const auto& d) -> const QString& { return d.OwnerManifestText; }, ds);
    return ownerManifestText(stored, capacityOf(ds).owner);
}

} // namespace kalvix::graphs
