#pragma once

#include <QString>

// The rules of the one-time owner manifest entry window.
namespace kalvix::serial {

// Characters allowed: 32 when the reader family is a button-logger code (11, 12, 13, 19, 22,
// 23), else 64.
int ownerManifestLimit(int readerFamily);

// "Space for N characters remaining." with N = limit - length of the trimmed text.
QString ownerManifestSpaceText(const QString& text, int limit);

// The confirmation question shown before the text is stored.
QString ownerManifestConfirmText(const QString& text);

} // namespace kalvix::serial
