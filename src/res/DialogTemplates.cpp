/*
 * Holds the plug-in's three dialog layouts as constant data and hands them out by id through
 * FindDialogTemplate. Each template gives its id, caption, width and height, window style flags,
 * font name and size, then a list of controls and a list of texts per control. A control entry is
 * its id, kind, a rectangle of left, top, width and height, its text, style flags and, for some
 * bitmaps, the bitmap resource to show. The second list gives a control id a short name and a
 * longer description; labels with IDC_STATIC have no entry there.
 */
#include "DialogTemplates.h"

#include "ResourceIds.h"

namespace {
using namespace ControlStyle;
using K = ControlKind;

// Style of the single-line text fields: reachable by Tab, framed, and scrolling sideways when the
// text is longer than the box. The hidden BCC edit of the send-mail template takes only Border, so
// it lacks TabStop.
constexpr std::uint32_t Text = TabStop | Border | AutoHScroll;
// Shared by every list of the Select Names template. Sorted keeps the entries in order whatever
// order they are added in, and ExtendedSel lets several be chosen at once, which fits "the chosen
// ones" in their descriptions.
constexpr std::uint32_t RecipientList = Sorted | ExtendedSel | VScroll | Border | TabStop;

// Template 102, the compose window, is 238 by 249 with a sizing border and a minimize box, unlike
// the fixed modal frames of the other two. Ids 1 and 2 are its Send and Cancel buttons, and 1000,
// 1001 and 1002 are the To, CC and Subject edits. The BCC label and edit exist but are Hidden.
// Only three bitmaps name an image resource in the sixth field. In "Drag && Drop" the doubled
// ampersand shows a single ampersand instead of marking a shortcut key, which is why the
// description list writes it once.
const DialogTemplate SendMailTemplate{
    IDD_SEND_MAIL,
    "ZUP Email",
    238,
    249,
    DialogStyle::Caption | DialogStyle::SysMenu | DialogStyle::MinimizeBox | DialogStyle::SizingBorder |
        DialogStyle::AppWindow | DialogStyle::Centre,
    "MS Sans Serif",
    8,
    {
        {1029, K::Bitmap, {0, 0, 121, 13}, "", 0, IDB_ADDRESS_BAR},
        {1015, K::Static, {1, 12, 39, 10}, "  To:", Centre},
        {1000, K::Edit, {43, 11, 149, 12}, "", Text},
        {1016, K::Static, {3, 29, 39, 10}, "CC:", Centre},
        {1001, K::Edit, {43, 27, 149, 12}, "", Text},
        {1017, K::Static, {3, 44, 39, 10}, " BCC:", Centre | Hidden},
        {1004, K::Edit, {43, 43, 130, 12}, "", Border | Hidden},
        {1018, K::Static, {10, 44, 27, 8}, "Subject:"},
        {1002, K::Edit, {43, 43, 192, 12}, "", Text},
        {1028, K::Bitmap, {197, 9, 37, 32}, "", Sunken, IDB_PICTURE},
        {1027, K::Bitmap, {0, 59, 121, 13}, "", 0, IDB_MESSAGE_BAR},
        {1010, K::Edit, {4, 71, 231, 49}, "", Multiline | VScroll | WantReturn | Border | TabStop},
        {1030, K::Bitmap, {1, 124, 8, 8}},
        {1032, K::Bitmap, {6, 124, 15, 13}},
        {1035, K::Bitmap, {19, 124, 15, 13}},
        {1024, K::Bitmap, {89, 124, 15, 13}},
        {1037, K::Bitmap, {103, 124, 15, 13}},
        {1006, K::OwnerDrawButton, {1, 135, 16, 12}, "", TabStop},
        {1007, K::OwnerDrawButton, {21, 135, 16, 12}, "", TabStop},
        {1011, K::OwnerDrawButton, {41, 135, 16, 12}, "", TabStop},
        {1059, K::Spin, {61, 136, 33, 11}, "Spin1", ArrowKeys | SetBuddyInt},
        {1012, K::Static, {98, 137, 20, 9}, "00:00", Centre | Sunken},
        {1005, K::Slider, {120, 137, 72, 11}, "Slider1", Disabled | TabStop},
        {1013, K::Static, {195, 137, 20, 9}, "00:00", Centre | Sunken},
        {1025, K::OwnerDrawButton, {220, 135, 16, 12}, "", TabStop},
        {1031, K::Bitmap, {1, 151, 8, 8}},
        {1021, K::Bitmap, {6, 151, 15, 13}},
        {1036, K::Bitmap, {18, 151, 15, 13}},
        {1008, K::Static, {156, 153, 77, 9}, "Drag && Drop Files Below"},
        {1003,
         K::ListView,
         {5, 164, 231, 42},
         "List1",
         IconView | NoColumnHeader | ShowSelAlways | Border | TabStop},
        {1014, K::PushButton, {5, 210, 37, 10}, "Browse", TabStop},
        {1026, K::Static, {53, 210, 59, 8}, "Total Size:888888"},
        {1023, K::Static, {124, 210, 55, 8}, "Numbers of Files:"},
        {1022, K::Frame, {0, 221, 235, 1}, "", Hidden},
        {2, K::PushButton, {0, 222, 50, 14}, "Cancel", TabStop},
        {1, K::PushButton, {159, 223, 50, 14}, "Send", DefaultButton | TabStop},
        {1033, K::Animation, {213, 223, 20, 20}, "Animate1", Transparent | Border},
        {1034, K::Static, {0, 238, 209, 11}, "Sending Message....", Centre | Sunken},
    },
    {
        {1029, "Addresses", "Who the message goes to"},
        {1015, "To: choose recipients", "Choose recipients from your contacts (Space or Enter)"},
        {1000, "To", "Recipients; separate addresses with a semicolon"},
        {1016, "CC: choose recipients", "Choose copy recipients from your contacts (Space or Enter)"},
        {1001, "CC", "Copy recipients; separate addresses with a semicolon"},
        {1017, "BCC", "Blind copy recipients"},
        {1004, "BCC", "Blind copy recipients"},
        {1018, "Subject", "The subject of the message"},
        {1002, "Subject", "The subject of the message"},
        {1028, "ZUP", "ZUP Email"},
        {1027, "Message", "The text of the message"},
        {1010, "Message", "The text of the message"},
        {1030, "Voice Message", "Show or hide the voice message"},
        {1032, "Voice Message", "Show or hide the voice message (Space or Enter)"},
        {1035, "Voice Message", "Show or hide the voice message"},
        {1024, "File Attachment", "Show or hide the attached files (Space or Enter)"},
        {1037, "File Attachment", "Show or hide the attached files"},
        {1006, "Play", "Play"},
        {1007, "Record", "Record"},
        {1011, "Stop", "Stop"},
        {1059, "Move Step", "Move Step"},
        {1012, "Position", "Where the voice message is, in seconds and hundredths"},
        {1005, "Position in the voice message", "Where the next playback starts"},
        {1013, "Length", "The length of the voice message, in seconds and hundredths"},
        {1025, "Delete", "Delete"},
        {1031, "File Attachment", "Show or hide the attached files"},
        {1021, "File Attachment", "Show or hide the attached files (Space or Enter)"},
        {1036, "File Attachment", "Show or hide the attached files"},
        {1008, "Drag & Drop Files Below", "Drop files or folders on the list to attach them"},
        {1003, "Attached files", "The files sent with the message; Delete removes the chosen ones"},
        {1014, "Browse", "Choose files to attach"},
        {1026, "Total size", "The size of the attached files"},
        {1023, "Number of files", "How many files are attached"},
        {1022, "Separator"},
        {2, "Cancel", "Close the window without sending"},
        {1, "Send", "Send the message"},
        {1033, "Sending", "Moves while the message is being sent"},
        {1034, "Status", "What the window is doing"},
    },
};

// Template 104, built by CSelectNamesDlg. Its ids 1001, 1002, 1004, 1005 and 1037 to 1040 are the
// button, Find and list ids of that class's enum, so renumbering one side means changing the other
// too. The To and Cc group boxes start at y 13 and 70 and are each 55 high. The Bcc box, list and
// button are all Hidden, and the Bcc list alone adds Notify to the shared list style. The frame at
// y 135 spans the full width of 229, and the & in each button text marks its shortcut letter.
const DialogTemplate SelectNamesTemplate{
    IDD_SELECT_NAMES,
    "Select Names",
    229,
    159,
    DialogStyle::ModalFrame | DialogStyle::Caption | DialogStyle::SysMenu,
    "MS Sans Serif",
    8,
    {
        {IDC_STATIC, K::Static, {3, 4, 48, 8}, "Select from list:"},
        {1037, K::ListBox, {3, 17, 92, 109}, "", RecipientList},
        {IDC_STATIC, K::Static, {108, 4, 67, 8}, "Message Recipients:"},
        {IDC_STATIC, K::GroupBox, {123, 13, 103, 55}, "To :"},
        {1038, K::ListBox, {127, 23, 96, 42}, "", RecipientList},
        {1001, K::OwnerDrawButton, {103, 35, 16, 12}, "", TabStop},
        {IDC_STATIC, K::GroupBox, {123, 70, 103, 55}, "Cc :"},
        {1039, K::ListBox, {127, 80, 96, 42}, "", RecipientList},
        {1004, K::OwnerDrawButton, {103, 92, 16, 12}, "", TabStop},
        {IDC_STATIC, K::GroupBox, {123, 86, 103, 55}, "Bcc :", Hidden},
        {1040, K::ListBox, {127, 96, 96, 42}, "", RecipientList | Notify | Hidden},
        {1005, K::OwnerDrawButton, {103, 109, 16, 12}, "", TabStop | Hidden},
        {IDC_STATIC, K::Frame, {0, 135, 229, 1}},
        {2, K::PushButton, {5, 140, 50, 14}, "&Cancel", TabStop},
        {1002, K::PushButton, {84, 140, 50, 14}, "&Find", TabStop},
        {1, K::PushButton, {167, 140, 50, 14}, "&OK", DefaultButton | TabStop},
    },
    {
        {1037, "Contacts", "Your contacts; Space or a double click moves the chosen ones"},
        {1038, "To recipients", "Space or a double click takes the chosen ones back"},
        {1001, "Move to or from To", "Move\\Remove From List"},
        {1039, "Cc recipients", "Space or a double click takes the chosen ones back"},
        {1004, "Move to or from Cc", "Move\\Remove From List"},
        {1040, "Bcc recipients", "Space or a double click takes the chosen ones back"},
        {1005, "Move to or from Bcc", "Move\\Remove From List"},
        {2, "Cancel", "Close without changing the recipients"},
        {1002, "Find", "Search for a user"},
        {1, "OK", "Take these recipients"},
    },
};

// Template 146 asks for the outgoing mail server with an address edit and a Security combo box.
// Besides OK (1) and Cancel (2), it has a third push button, id 3, for help. The adjacent string
// literals of the first label join into one text at compile time, so the line breaks inside the
// source add nothing to it.
const DialogTemplate SmtpServerTemplate{
    IDD_SMTP_SERVER,
    "Setup your outgoing (SMTP) mail server",
    215,
    92,
    DialogStyle::ModalFrame | DialogStyle::Caption | DialogStyle::SysMenu,
    "MS Sans Serif",
    8,
    {
        {IDC_STATIC,
         K::Static,
         {5, 4, 206, 28},
         "In order to send an Email you must enter the server name through which your Email is delivered. If "
         "you "
         "do not know, check with  your Internet Service Providor."},
        {IDC_STATIC, K::Static, {5, 34, 48, 17}, "SMTP Server Address"},
        {1000, K::Edit, {65, 36, 146, 12}, "", Text},
        {IDC_STATIC, K::Static, {5, 56, 48, 10}, "Security"},
        {1001, K::ComboBox, {65, 54, 80, 60}, "", TabStop},
        {1, K::PushButton, {161, 73, 50, 14}, "&OK", DefaultButton | TabStop},
        {2, K::PushButton, {109, 73, 50, 14}, "&Cancel", TabStop},
        {3, K::PushButton, {7, 73, 50, 14}, "&SMTP Help", TabStop},
    },
    {
        {1000, "SMTP Server Address", "The outgoing server, as host or host:port"},
        {1001, "Security", "SSL/TLS (port 465), STARTTLS (port 587) or None (plain, port 25)"},
        {1, "OK", "Use this server"},
        {2, "Cancel", "Send nothing now"},
        {3, "SMTP Help", "How to find your outgoing server"},
    },
};
} // namespace

// Walks the three templates in order and returns the first whose id matches. The three ids are
// distinct, so the order would only matter if a duplicate id were added.
const DialogTemplate* FindDialogTemplate(int id)
{
    for (const DialogTemplate* found : {&SendMailTemplate, &SelectNamesTemplate, &SmtpServerTemplate})
        if (found->id == id)
            return found;
    // Callers get null for any id other than 102, 104 and 146 and must check for it before use.
    return nullptr;
}
