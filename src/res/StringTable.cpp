/*
 * A fixed table of thirteen id and text pairs, which LoadString searches from the start; it
 * returns the first text with that id.
 */
#include "StringTable.h"

#include <array>
#include <utility>

namespace {
// The size 13 must track the entries. One entry too many will not compile, and too few leaves
// pairs of id 0 with a null text. In "Move\\Remove" the doubled backslash gives a single
// backslash.
constexpr std::array<std::pair<int, const char*>, 13> Strings{{
    {IDS_PLAY, "Play"},
    {IDS_RECORD, "Record"},
    {IDS_STOP, "Stop"},
    {IDS_MOVE_STEP, "Move Step"},
    {IDS_DELETE, "Delete"},
    {IDS_MOVE_REMOVE, "Move\\Remove From List"},
    {IDS_INVALID_ADDRESS, "Invalid Address"},
    {IDS_INVALID_EMAIL, "Invalid Email"},
    {IDS_RECORDING_BUSY,
     "Another audio application is recording. Stop working with this other application and "
     "begin recording again."},
    {IDS_RECORDING_BUSY_CAPTION, "Another Recording Application"},
    {IDS_PLAYING_BUSY_CAPTION, "Another Playing Application"},
    {IDS_PLAYING_BUSY,
     "Another audio application is playing. Stop working with this other application and begin "
     "playing again."},
    {IDS_SENDER_INVALID,
     "Your Email address is invalid. Please check your Email address through the ZUP menu, "
     "'View/Change my Details'"},
}};
} // namespace

std::string LoadString(int id)
{
    for (const auto& [key, text] : Strings)
        if (key == id)
            return text;
    return {};
}
