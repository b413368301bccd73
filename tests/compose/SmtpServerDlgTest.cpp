#include "CSmtpServerDlg.h"
#include "FakeHost.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "TestSupport.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <zupemail.h>

namespace {

using zuptest::FakeHost;

class SmtpServerDlgTest : public ::testing::Test {
protected:
    void TearDown() override { gHostCallback = nullptr; }

    // Runs the dialog with the action inside its loop; returns the result.
    INT_PTR Run(CSmtpServerDlg& dialog, std::function<void(CSmtpServerDlg&)> action)
    {
        zuptest::ModalDialogAnswerer answer([&](CDialog& d) { action(static_cast<CSmtpServerDlg&>(d)); });
        return dialog.DoModal();
    }
};

QLineEdit* Edit(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QLineEdit>(1000);
}
QPushButton* Ok(CSmtpServerDlg& d)
{
    return d.GetDlgItemAs<QPushButton>(IDOK);
}

TEST_F(SmtpServerDlgTest, WithoutAHostItOpensEmptyAndOkFollowsTheText)
{
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [](CSmtpServerDlg& d) {
        EXPECT_EQ(d.GetDialog()->windowTitle(), "Setup your outgoing (SMTP) mail server");
        EXPECT_TRUE(Edit(d)->text().isEmpty());
        EXPECT_FALSE(Ok(d)->isEnabled());
        QTest::keyClicks(Edit(d), "s");
        EXPECT_TRUE(Ok(d)->isEnabled());
        QTest::keyClick(Edit(d), Qt::Key_Backspace);
        EXPECT_FALSE(Ok(d)->isEnabled());
        QTest::keyClick(Edit(d), Qt::Key_Return); // the disabled default button does nothing
        EXPECT_TRUE(d.IsModalRunning());
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(3), Qt::LeftButton); // help without a host
        QTest::keyClicks(Edit(d), "smtp.example.org:587");
        QTest::keyClick(Edit(d), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.ServerName(), "smtp.example.org:587");
}

TEST_F(SmtpServerDlgTest, StartsFromTheHostsNameAndAsksTheHostForHelp)
{
    FakeHost host;
    host.server = "mail.example.net";
    gHostCallback = &host;
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [](CSmtpServerDlg& d) {
        EXPECT_EQ(Edit(d)->text(), "mail.example.net");
        EXPECT_TRUE(Ok(d)->isEnabled());
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(3), Qt::LeftButton);
        EXPECT_TRUE(d.IsModalRunning()) << "help leaves the dialog open";
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(host.helpShown, 1);
    EXPECT_EQ(host.server, "mail.example.net") << "the dialog never stores the name itself";
}

TEST_F(SmtpServerDlgTest, TakesAtMost260Characters)
{
    CSmtpServerDlg dialog(nullptr);
    Run(dialog, [](CSmtpServerDlg& d) {
        Edit(d)->insert(QString(300, u'x'));
        QTest::keyClick(Edit(d), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.ServerName(), std::string(260, 'x'));
}

TEST_F(SmtpServerDlgTest, ACloseRequestEndsItWithZero)
{
    CSmtpServerDlg dialog(nullptr);
    const INT_PTR result = Run(dialog, [](CSmtpServerDlg& d) {
        QTest::keyClicks(Edit(d), "typed.example.org");
        PostMessage(d.GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
    });
    EXPECT_EQ(result, 0);
}

} // namespace
