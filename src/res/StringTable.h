#pragma once

#include <string>

constexpr int IDS_PLAY = 102;
constexpr int IDS_RECORD = 103;
constexpr int IDS_STOP = 104;
constexpr int IDS_MOVE_STEP = 105;
constexpr int IDS_DELETE = 107;
constexpr int IDS_MOVE_REMOVE = 110;
constexpr int IDS_INVALID_ADDRESS = 111;
constexpr int IDS_INVALID_EMAIL = 112;
constexpr int IDS_RECORDING_BUSY = 113;
constexpr int IDS_RECORDING_BUSY_CAPTION = 114;
constexpr int IDS_PLAYING_BUSY_CAPTION = 115;
constexpr int IDS_PLAYING_BUSY = 116;
constexpr int IDS_SENDER_INVALID = 117;

// The text of a string resource; empty for an unknown id.
std::string LoadString(int id);
