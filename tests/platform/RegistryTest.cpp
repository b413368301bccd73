/*
 * Checks BCRegistryKey under HKEY_CURRENT_USER. Values are written through one key, then read back
 * in a separate process run from REGISTRY_PROBE. This shows they were stored and not just held by
 * the writing object. Other tests cover how Open and Create differ, the read and write results on
 * a key that failed to open, ReadString's length limit, and how GroupOf turns a backslash key path
 * into a slash-separated group.
 */
#include "BCRegistryKey.h"

#include <QProcess>
#include <gtest/gtest.h>

#ifndef REGISTRY_PROBE
#error "REGISTRY_PROBE names the helper that reads values in a process of its own"
#endif

namespace {

// The probe receives this path, the subkey and the value name as its three arguments.
const std::string KeyPath = "Software\\Corvanta\\ZUP\\Users\\42\\Windows\\";

// Reads name under the key in a new process: "<value>" or "missing".
std::string ReadInNewProcess(const std::string& subkey, const std::string& name)
{
    // The probe prints the integer or "missing". trimmed removes the trailing newline. If the
    // process does not finish within 10000 ms, the check fails and the output may be empty.
    QProcess probe;
    probe.start(
        QStringLiteral(REGISTRY_PROBE),
        {QString::fromStdString(KeyPath), QString::fromStdString(subkey), QString::fromStdString(name)});
    EXPECT_TRUE(probe.waitForFinished(10000));
    return probe.readAllStandardOutput().trimmed().toStdString();
}

TEST(BCRegistryKey, ValuesSurviveIntoANewProcess)
{
    BCRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, KeyPath, "SendEmail"));
    EXPECT_TRUE(key.WriteInteger("All Rect Right", 640));
    EXPECT_TRUE(key.WriteInteger("All Left Pos", -12));
    // The key is closed before the other process reads, so the values must survive this handle.
    key.Close();
    EXPECT_EQ(ReadInNewProcess("SendEmail", "All Rect Right"), "640");
    EXPECT_EQ(ReadInNewProcess("SendEmail", "All Left Pos"), "-12");
    // Reading a name that was not written, or the same name under another subkey, gives "missing":
    // values are kept apart by both name and subkey.
    EXPECT_EQ(ReadInNewProcess("SendEmail", "Rect Right"), "missing");
    EXPECT_EQ(ReadInNewProcess("Elsewhere", "All Rect Right"), "missing");
}

TEST(BCRegistryKey, OpenFindsOnlyExistingKeys)
{
    BCRegistryKey key;
    // Open does not create the key. After it fails, ReadInteger leaves value at 5 and WriteInteger
    // reports failure.
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, "Software\\Nobody\\", "Nothing"));
    int value = 5;
    EXPECT_FALSE(key.ReadInteger("x", value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(key.WriteInteger("x", 1)) << "a key that did not open takes no values";

    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Somebody\\", "Prefs"));
    key.WriteInteger("x", 3);
    key.Close();
    // The key is created with a trailing backslash and opened without one, and both name the same
    // key.
    EXPECT_TRUE(key.Open(HKEY_CURRENT_USER, "Software\\Somebody", "Prefs"));
    EXPECT_TRUE(key.ReadInteger("x", value));
    EXPECT_EQ(value, 3);
}

TEST(BCRegistryKey, ReadStringHonoursTheBufferLength)
{
    BCRegistryKey key;
    ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, "Software\\Host\\", "DefaultPrefs"));
    key.WriteString("Email Message", "\r\n-- sent with ZUP");
    key.WriteString("Long", std::string(506, 'x'));
    key.WriteInteger("Number", 17);
    std::string text = "unchanged";
    // The length limit counts the terminator. A 506-character value fails with limit 506 and
    // succeeds with 507. Carriage return and newline come back unchanged.
    EXPECT_TRUE(key.ReadString("Email Message", text, 506));
    EXPECT_EQ(text, "\r\n-- sent with ZUP");
    EXPECT_FALSE(key.ReadString("Long", text, 506)) << "506 characters and a terminator need 507";
    EXPECT_TRUE(key.ReadString("Long", text, 507));
    EXPECT_FALSE(key.ReadString("Absent", text, 506));
    int number = 0;
    // Reading an integer from a string value fails instead of converting it.
    EXPECT_FALSE(key.ReadInteger("Email Message", number)) << "text is not an integer";
}

TEST(BCRegistryKey, KeyPathsBecomeSettingsGroups)
{
    EXPECT_EQ(BCRegistryKey::GroupOf("A\\B\\", "C"), "A/B/C");
    // A doubled backslash collapses into one separator. An empty path gives the subkey alone, and
    // two empty parts give an empty group.
    EXPECT_EQ(BCRegistryKey::GroupOf("A\\\\B", "C"), "A/B/C");
    EXPECT_EQ(BCRegistryKey::GroupOf("", "C"), "C");
    EXPECT_EQ(BCRegistryKey::GroupOf("", ""), "");
}

} // namespace
