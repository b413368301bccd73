#pragma once
// Small text helpers the delivery code relies on.

#include <optional>
#include <string>

// strcmp that accepts null: two nulls are equal, null sorts before any text.
int Bstrcmp(const char* left, const char* right);

// Replaces the text held in slot; a null text empties it.
void BFreeSet(std::optional<std::string>& slot, const char* text);
