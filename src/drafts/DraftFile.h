#pragma once
// A draft's file: one JSON object, so that every byte of its texts survives (texts that are not
// UTF-8 are kept as base64) and a damaged file is told from a good one.

#include "Draft.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace DraftFile {

QByteArray Encode(const Draft& draft);
// The draft, or nullopt with the reason in error when the bytes are not a whole draft file.
std::optional<Draft> Decode(const QByteArray& bytes, QString* error);

} // namespace DraftFile
