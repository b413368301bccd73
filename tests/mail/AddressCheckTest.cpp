#include "AddressCheck.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct AddressCase {
    std::string address;
    bool valid;
};

TEST(IsValidEmail, Table)
{
    const AddressCase cases[] = {
        {"a@b.c", true},
        {"first.last@example.org", true}, // a dot in the local part is fine
        {"a@b.c.", true},
        {"a+tag@sub.example.co.uk", true},
        {"", false},
        {"plain", false},
        {"@b.c", false},          // nothing before the "@"
        {"a@", false},            // nothing after it
        {"a@b", false},           // no "." after the "@"
        {"a@.c", false},          // the "." follows the "@"
        {"a@b.", false},          // the "." ends the address
        {"a.b@c", false},         // only a "." before the "@"
        {"a b@c.d", false},       // a space
        {"a@b.c\r\nRSET", false}, // a line end would end the command early
        {"a\t@b.c", false},
        {"<a@b.c>", false},
        {"a@b.c>x", false},
        {std::string(1, '\x7f') + "a@b.c", false},
        {std::string(486, 'x') + "@example.org", true},  // 498 characters
        {std::string(487, 'x') + "@example.org", false}, // 499: no room on the command line
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(IsValidEmail(c.address), c.valid) << '"' << c.address << '"';
}

TEST(IsValidAddressField, SeparatorsAndBlanks)
{
    const AddressCase cases[] = {
        {"a@b.c", true},
        {"a@b.c; d@e.f", true},
        {"a@b.c;d@e.f", true},
        {"a@b.c; ", true}, // a trailing "; " as the host writes it
        {"a@b.c;", true},
        {";a@b.c", true},
        {"a@b.c;;d@e.f", true},
        {"  a@b.c  ;\td@e.f ", true},
        {"a@b.c; ;d@e.f", false}, // white space alone, not at the end
        {" ", true},
        {"a@b.c; x", false},
        {"x; a@b.c", false},
        {"a@b.c, d@e.f", false}, // a comma is not a separator
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(IsValidAddressField(c.address), c.valid) << '"' << c.address << '"';
}

TEST(NextAddressToken, WalksThePiecesInOrder)
{
    const std::string field = ";a@b.c; ;d@e.f ; ";
    std::size_t position = 0;
    std::vector<std::string> seen;
    while (const auto token = NextAddressToken(field, position))
        seen.push_back(std::string(token->text) + (token->blank ? "[blank]" : "") +
                       (token->last ? "[last]" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"a@b.c", "[blank]", "d@e.f", "[blank][last]"}));
}

} // namespace
