/*
 * Fills a recipient list from a field text, keeping its non-blank address tokens in the order they
 * are found.
 */
#include "Recipients.h"

#include "AddressCheck.h"

void ParseRecipients(std::string_view field, RecipientList& list)
{
    list.clear();
    std::size_t position = 0;
    while (const std::optional<AddressToken> token = NextAddressToken(field, position))
        if (!token->blank)
            list.emplace_back(token->text);
}
