/*
 * Reads the batch flag from the environment; only exactly "1" turns it on.
 */
#include "BatchMode.h"

#include <cstdlib>
#include <cstring>

bool IsBatchMode()
{
    const char* value = std::getenv("ZUP_EMAIL_BATCH");
    return value != nullptr && std::strcmp(value, "1") == 0;
}
