#pragma once
// Recipient fields: "a@x; b@y" in, one address per entry out.

#include "MessageJob.h"

#include <string>
#include <string_view>

// Empties the list, then appends every address of the field: pieces between ";" with white
// space trimmed, empty pieces skipped.
void ParseRecipients(std::string_view field, RecipientList& list);
