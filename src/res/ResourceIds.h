/*
 * FindDialogTemplate matches against the dialog ids, and the send-mail template places three of
 * the IDB_ bitmaps directly. These numbers are kept apart from the IDS_ string ids, so 102 and 104
 * can each name both a dialog and a string without a clash.
 */
#pragma once
// Numbers of the plug-in's resources.

constexpr int IDD_SEND_MAIL = 102;
constexpr int IDD_SELECT_NAMES = 104;
constexpr int IDD_SMTP_SERVER = 146;

constexpr int IDI_ZUPEMAIL = 128;
constexpr int IDC_HAND = 144;
constexpr int IDR_SENDING_ANIMATION = 145;

constexpr int IDB_ADDRESS_BAR = 131;
constexpr int IDB_ATTACH_BAR_CLOSED = 132;
constexpr int IDB_MESSAGE_BAR = 133;
constexpr int IDB_VOICE_BAR_CLOSED = 134;
constexpr int IDB_PICTURE = 135;
constexpr int IDB_BUTTON_IMAGES = 147;
constexpr int IDB_ATTACH_BAR_OPEN = 151;
constexpr int IDB_VOICE_BAR_OPEN = 152;
constexpr int IDB_LEFT_CAP = 153;
constexpr int IDB_RIGHT_CAP = 154;

// The ten 16x16 pictures of bitmap 147, in order.
enum ButtonImage {
    // Each value is the index of a picture in bitmap 147, which makes ButtonImageCount come out as
    // 10. A disabled picture follows its enabled one.
    ImageDelete = 0,
    ImageDeleteDisabled,
    ImageArrowOut,
    ImageArrowIn,
    ImagePlay,
    ImagePlayDisabled,
    ImageStop,
    ImageStopDisabled,
    ImageRecord,
    ImageRecordDisabled,
    ButtonImageCount
};
