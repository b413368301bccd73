#include "Recipients.h"

#include "TextTrim.h"

void ParseRecipients(std::string_view field, RecipientList& list)
{
    list.clear();
    while (!field.empty()) {
        const std::size_t separator = field.find(';');
        std::string_view piece = field.substr(0, separator);
        field.remove_prefix(separator == std::string_view::npos ? field.size() : separator + 1);
        piece = TrimWhiteSpace(piece);
        if (!piece.empty())
            list.emplace_back(piece);
    }
}
