// vCard files come from other programs: whatever they hold, parsing ends, and what it yields
// writes to a file's bytes and parses back to the same contacts.
#include "VCard.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<Contact> contacts = VCard::Parse(text);
    if (VCard::Parse(QString::fromUtf8(VCard::Write(contacts).toUtf8())) != contacts)
        std::abort();
    return 0;
}
