#pragma once
// One contact as the host hands it over with AddUsersDetails. The record keeps its own copies.

#include <cstdint>
#include <string>

struct UserDetails {
    // The arguments in the order AddUsersDetails takes them: the user number comes before the
    // e-mail address there, after it here. A null text counts as empty.
    UserDetails(const char* name1, const char* name2, const char* name3, const char* userNumber,
                const char* email)
        : Name1(Text(name1)), Name2(Text(name2)), Name3(Text(name3)), Email(Text(email)),
          UserNumber(Text(userNumber))
    {
    }

    std::string Name1;
    std::string Name2;
    std::string Name3;
    std::string Email;
    std::string UserNumber;
    // Which recipient list the Select Names dialog put the contact in; 0 for none.
    std::int32_t Target = 0;

private:
    static std::string Text(const char* text) { return text != nullptr ? text : ""; }
};
