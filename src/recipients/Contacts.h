#pragma once
// What recipient selection needs to know about the contacts the host handed over.

#include "PtrVector.h"

#include <cstdint>
#include <string>

struct UserDetails;

// The first non-empty of Name1, Name2, Name3 and Email, then "  (number)" when the contact has
// a user number; empty for a null contact.
std::string ContactDisplayText(const UserDetails* contact);

// The first contact whose UserNumber reads as that decimal number; null when none does. A user
// number that is empty or not a number matches nothing.
UserDetails* FindContactByUserNumber(const PtrVector<UserDetails>& contacts, std::uint32_t userNumber);
