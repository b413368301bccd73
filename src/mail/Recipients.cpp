#include "Recipients.h"

namespace {
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
}

void ParseRecipients(std::string_view field, RecipientList& list)
{
    list.clear();
    while (!field.empty()) {
        const std::size_t separator = field.find(';');
        std::string_view piece = field.substr(0, separator);
        field.remove_prefix(separator == std::string_view::npos ? field.size() : separator + 1);
        const std::size_t first = piece.find_first_not_of(kWhiteSpace);
        if (first == std::string_view::npos)
            continue;
        piece = piece.substr(first, piece.find_last_not_of(kWhiteSpace) - first + 1);
        list.emplace_back(piece);
    }
}

std::string RecipientHeaderText(const RecipientList& list)
{
    std::string text;
    for (const std::string& address : list) {
        if (!text.empty())
            text += ", ";
        text += "<" + address + ">";
    }
    return text;
}
