/*
 * Null-tolerant comparison and assignment helpers for C strings.
 */
#include "BStrings.h"

#include <cstring>

int Bstrcmp(const char* left, const char* right)
{
    if (left == nullptr || right == nullptr)
        return (left != nullptr) - (right != nullptr);
    return std::strcmp(left, right);
}

void BFreeSet(std::optional<std::string>& slot, const char* text)
{
    if (text == nullptr)
        slot.reset();
    else
        slot = text;
}
