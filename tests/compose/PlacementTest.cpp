/*
 * Checks where a compose window opens and what placement it stores, through integers kept in the
 * registry under the SendEmail key. Full windows use the All names and plain windows use the
 * others. StoredPlacement reads these values back, and Store writes them before a window opens.
 * Cancel stores the size and position, and the next window opens with them. A close request or a
 * window with an initial attachment stores nothing, and a window with an initial attachment or a
 * prepared body opens at the template size and position, as does one whose stored values are
 * incomplete or have equal left and top.
 */
#include "BCRegistryKey.h"
#include "ComposeFixture.h"
#include "PluginMessages.h"
#include "SendMailIds.h"
#include "TestSupport.h"
#include "ZUPMsgAPI.h"

#include <QDialog>
#include <map>

namespace composetest {
namespace {

const std::string WindowsKey = std::string("Software\\Corvanta\\ZUP\\Users\\42\\") + "Windows\\";

// Returns only the names that are present, so a missing value is absent from the map and a missing
// key gives an empty map.
std::map<std::string, int> StoredPlacement(const std::vector<std::string>& names)
{
    std::map<std::string, int> values;
    BCRegistryKey key;
    if (!key.Open(HKEY_CURRENT_USER, WindowsKey, "SendEmail"))
        return values;
    for (const std::string& name : names) {
        int value = 0;
        if (key.ReadInteger(name, value))
            values[name] = value;
    }
    return values;
}

void Store(const std::map<std::string, int>& values)
{
    BCRegistryKey key;
    // Creates the key if needed and writes each value; names not in the map are left as they are.
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, WindowsKey, "SendEmail"));
    for (const auto& [name, value] : values)
        key.WriteInteger(name, value);
    key.Close();
}

const std::vector<std::string> FullNames{"All Rect Right", "All Rect Bottom", "All Left Pos", "All Top Pos"};
const std::vector<std::string> PlainNames{"Rect Right", "Rect Bottom", "Left Pos", "Top Pos"};

using PlacementTest = ComposeTest;

TEST_F(PlacementTest, CancelStoresThePlacementAndTheNextWindowTakesIt)
{
    for (const int full : {1, 0}) {
        SCOPED_TRACE(full);
        CSendMailDlg* d = Open(full);
        QWidget* window = d->GetWidget();
        window->move(130, 170);
        // Grown by 30 and 20 so the stored size can be told apart from the template's.
        window->resize(window->width() + 30, window->height() + 20);
        const QSize size = window->size();
        d->GetWidget()->show();
        // Sent, not posted, so the values are stored before the call returns.
        SendMessage(d->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        const std::vector<std::string>& names = full ? FullNames : PlainNames;
        const std::map<std::string, int> expected{
            {names[0], size.width()}, {names[1], size.height()}, {names[2], 130}, {names[3], 170}};
        EXPECT_EQ(StoredPlacement(names), expected);

        CSendMailDlg* next = Open(full);
        EXPECT_EQ(next->GetWidget()->pos(), QPoint(130, 170));
        EXPECT_EQ(next->GetWidget()->size(), size);
        // Lets the windows opened in this round be cleaned up before the next one.
        zuptest::PumpEvents();
    }
}

struct OpenSections {
    const char* name;
    // Header clicks in order: the voice header, the attachment header of its own row (1) or of
    // the shared row (0).
    std::vector<int> clicks;
};

TEST_F(PlacementTest, TheStoredHeightIsTheHeightWithBothSectionsClosed)
{
    const OpenSections cases[] = {
        {"none", {}},
        {"voice", {IDC_VOICE_HEADER}},
        {"attachments", {IDC_SHARED_ATTACH_HEADER}},
        {"voice, then attachments", {IDC_VOICE_HEADER, IDC_ATTACH_HEADER}},
        {"attachments, then voice", {IDC_SHARED_ATTACH_HEADER, IDC_VOICE_HEADER}},
    };
    for (const OpenSections& c : cases) {
        SCOPED_TRACE(c.name);
        CSendMailDlg* d = Open(1);
        QWidget* window = d->GetWidget();
        // The user's own height counts.
        window->resize(window->width(), window->height() + 20);
        // Measured before any section opens; this, not the taller height with sections open, is
        // what must be stored.
        const int closed = window->height();
        for (const int header : c.clicks) {
            if (header == IDC_VOICE_HEADER)
                d->ToggleVoiceSection();
            else
                d->ToggleAttachSection(header == IDC_ATTACH_HEADER ? 1 : 0);
        }
        SendMessage(d->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        EXPECT_EQ(StoredPlacement(FullNames)["All Rect Bottom"], closed);
        EXPECT_EQ(Open(1)->GetWidget()->height(), closed) << "the next window";
        zuptest::PumpEvents();
    }
}

TEST_F(PlacementTest, WindowsClosedWithTheVoiceSectionOpenKeepTheirHeight)
{
    // The height of a fresh window is the baseline.
    const int first = Open(1)->GetWidget()->height();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CSendMailDlg* d = Open(1);
        // Each round opens the voice section before Cancel; if its extra height were stored, this
        // height would grow from round to round.
        EXPECT_EQ(d->GetWidget()->height(), first);
        d->ToggleVoiceSection();
        SendMessage(d->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        zuptest::PumpEvents();
    }
}

TEST_F(PlacementTest, TheCloseRequestStoresNothing)
{
    CSendMailDlg* d = Open(1);
    d->GetWidget()->move(200, 100);
    PostMessage(d->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    zuptest::PumpEvents();
    EXPECT_TRUE(StoredPlacement(FullNames).empty());
}

TEST_F(PlacementTest, EqualLeftAndTopOrAMissingValueLeaveTheTemplatePlacement)
{
    const QSize templateSize = Open(1)->GetWidget()->size();
    const std::map<std::string, int> stores[] = {
        {{"All Rect Right", 700}, {"All Rect Bottom", 500}, {"All Left Pos", 90}, {"All Top Pos", 90}},
        {{"All Rect Right", 700}, {"All Rect Bottom", 500}, {"All Left Pos", 90}},
    };
    for (const auto& values : stores) {
        Store(values);
        EXPECT_EQ(Open(1)->GetWidget()->size(), templateSize);
    }
}

TEST_F(PlacementTest, AWindowWithAnInitialAttachmentOpensItsSectionAndNeitherLoadsNorStores)
{
    Store({{"All Rect Right", 700}, {"All Rect Bottom", 600}, {"All Left Pos", 40}, {"All Top Pos", 50}});
    CSendMailDlg* d = Open(1, {"x@example.com", "", "/tmp/report.pdf"});
    EXPECT_TRUE(AttachmentsOpen(d));
    EXPECT_FALSE(VoiceOpen(d));
    // The height is the template's plus one section's growth rather than the stored 600, and the
    // width is not the stored 700.
    EXPECT_EQ(d->GetWidget()->height(), TemplateHeight() + VoiceDelta());
    EXPECT_NE(d->GetWidget()->width(), 700);
    d->GetWidget()->move(300, 310);
    SendMessage(d->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    // The stored left stays 40 after a move to 300, so Cancel stored nothing.
    EXPECT_EQ(StoredPlacement(FullNames)["All Left Pos"], 40);
}

TEST_F(PlacementTest, AWindowWithABodyKeepsTheTemplatePlacement)
{
    Store({{"All Rect Right", 700}, {"All Rect Bottom", 600}, {"All Left Pos", 40}, {"All Top Pos", 50}});
    // A prepared body keeps the template width; the plain window after it takes the stored 700.
    EXPECT_NE(Open(1, {"x@example.com", "Prepared text", ""})->GetWidget()->width(), 700);
    EXPECT_EQ(Open(1)->GetWidget()->width(), 700);
}

} // namespace
} // namespace composetest
