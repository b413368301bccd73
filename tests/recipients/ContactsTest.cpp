/*
 * Checks two contact helpers on owned lists of UserDetails: the text ContactDisplayText shows for
 * a contact, and which record FindContactByUserNumber returns for a number read from the stored
 * text.
 */
#include "Contacts.h"

#include "RecipientsFixture.h"

#include <gtest/gtest.h>

namespace {
using recipientstest::Contact;
using recipientstest::ContactList;

struct DisplayCase {
    Contact contact;
    const char* shown;
};

class DisplayText : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayText, FirstNameThatIsSetThenTheUserNumber)
{
    ContactList contacts{GetParam().contact};
    EXPECT_EQ(ContactDisplayText(contacts.At(0)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, DisplayText,
    ::testing::Values(DisplayCase{{"Ann", "Annie", "A", "17", "ann@example.org"}, "Ann  (17)"},
                      DisplayCase{{"", "Bob", "B", "23", "bob@example.org"}, "Bob  (23)"},
                      DisplayCase{{"", "", "Cy", "", "cy@example.org"}, "Cy"},
                      DisplayCase{{"", "", "", "", "dee@example.org"}, "dee@example.org"},
                      DisplayCase{{"", "", "", "5", ""}, "  (5)"}, DisplayCase{{"", "", "", "", ""}, ""}));

TEST(DisplayText, NoContactShowsNothing)
{
    EXPECT_EQ(ContactDisplayText(nullptr), "");
}

struct NumberCase {
    const char* stored;
    std::uint32_t asked;
    bool found;
};

class UserNumberLookup : public ::testing::TestWithParam<NumberCase> {};

TEST_P(UserNumberLookup, ReadsTheStoredTextAsADecimalNumber)
{
    // A record that does not match comes first, so the lookup has to skip it.
    ContactList contacts{{"Other", "", "", "999", "other@example.org"},
                         {"Ann", "", "", GetParam().stored, "a@x.org"}};
    UserDetails* found = FindContactByUserNumber(contacts.Vector(), GetParam().asked);
    EXPECT_EQ(found, GetParam().found ? contacts.At(1) : nullptr) << '"' << GetParam().stored << '"';
}

INSTANTIATE_TEST_SUITE_P(Contacts, UserNumberLookup,
                         ::testing::Values(NumberCase{"42", 42, true}, NumberCase{" 42", 42, true},
                                           NumberCase{"0042", 42, true}, NumberCase{"42abc", 42, true},
                                           NumberCase{"42", 43, false}, NumberCase{"", 0, false},
                                           NumberCase{"abc", 0, false}, NumberCase{"-42", 42, false},
                                           NumberCase{"4294967295", 4294967295u, true},
                                           NumberCase{"4294967296", 0, false}));

TEST(UserNumberLookup, TheFirstOfSeveralRecordsWithTheNumberCounts)
{
    ContactList contacts{{"First", "", "", "7", "first@example.org"},
                         {"Second", "", "", "7", "second@example.org"}};
    // With duplicates, the earlier record wins. An empty list gives nullptr.
    EXPECT_EQ(FindContactByUserNumber(contacts.Vector(), 7), contacts.At(0));
    ContactList none;
    EXPECT_EQ(FindContactByUserNumber(none.Vector(), 7), nullptr);
}

} // namespace
