#include "Contacts.h"

#include "TextTrim.h"
#include "UserDetails.h"

#include <charconv>
#include <optional>

namespace {
// Leading white space is skipped and anything after the digits ignored; a text without digits,
// or a number beyond 32 bits, is no user number.
std::optional<std::uint32_t> ReadUserNumber(const std::string& text)
{
    const std::string_view digits = TrimLeft(text);
    std::uint32_t number = 0;
    const char* first = digits.data();
    const auto [end, error] = std::from_chars(first, first + digits.size(), number);
    if (error != std::errc() || end == first)
        return std::nullopt;
    return number;
}
} // namespace

std::string ContactDisplayText(const UserDetails* contact)
{
    if (contact == nullptr)
        return {};
    std::string text;
    for (const std::string* name : {&contact->Name1, &contact->Name2, &contact->Name3, &contact->Email}) {
        if (!name->empty()) {
            text = *name;
            break;
        }
    }
    if (!contact->UserNumber.empty())
        text += "  (" + contact->UserNumber + ")";
    return text;
}

UserDetails* FindContactByUserNumber(const PtrVector<UserDetails>& contacts, std::uint32_t userNumber)
{
    for (UserDetails* contact : contacts)
        if (contact != nullptr && ReadUserNumber(contact->UserNumber) == userNumber)
            return contact;
    return nullptr;
}
