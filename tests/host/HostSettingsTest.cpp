/*
 * Checks two parts of HostSettings. A signature longer than SignatureLimit bytes of UTF-8 is cut
 * between whole characters, a letter with its combining marks counting as one, both by
 * FitSignature and by SetSignature, whose stored value is read back the way the plug-in reads it.
 * FromText builds a sender line that quotes and escapes the display name before the address.
 */
#include "HostSettings.h"

#include "BCRegistryKey.h"

#include <QUtf8StringView>
#include <gtest/gtest.h>

namespace {

// What the plug-in reads back: the value it appends to every body, at most 505 bytes.
std::optional<std::string> SignatureThePlugInReads()
{
    // Gives nullopt when the key cannot be opened or the string cannot be read, which the test
    // reports as the plug-in adding no signature at all.
    BCRegistryKey key;
    std::string value;
    if (!key.Open(HKEY_CURRENT_USER, HostSettings::BaseRegistryKey(), "DefaultPrefs") ||
        !key.ReadString("Email Message", value, HostSettings::SignatureLimit + 1))
        return std::nullopt;
    return value;
}

struct LongSignature {
    const char* what;
    QString character; // repeated past the limit
    int fitting;       // how many of them fit
};

TEST(HostSettings, ALongSignatureIsCutBetweenCharactersAndStillReachesThePlugIn)
{
    const LongSignature cases[] = {
        {"ASCII", "a", 505},
        {"two octets", QString::fromUtf8("\xC3\xA9"), 252},
        {"three octets", QString::fromUtf8("\xE4\xB8\xAD"), 168},
        {"four octets", QString::fromUtf8("\xF0\x9F\x98\x80"), 126},
        {"a letter with a combining mark", QString::fromUtf8("e\xCC\x81"), 168},
        {"a letter with two combining marks", QString::fromUtf8("a\xCC\x81\xCC\xA3"), 101},
    };
    for (const LongSignature& signature : cases) {
        for (const QString& lead :
             {QString(), QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("xyz")}) {
            SCOPED_TRACE(std::string(signature.what) + ", lead " + lead.toStdString());
            const QString text = lead + signature.character.repeated(600);
            const int octets = static_cast<int>(signature.character.toUtf8().size());
            // Each whole character costs octets bytes after the ASCII lead, whose QChar count
            // equals its byte count: with lead "xy" and the two-octet é, (505 - 2) / 2 = 251
            // characters fit, using 504 bytes.
            const int fitting = (HostSettings::SignatureLimit - static_cast<int>(lead.size())) / octets;
            const QString expected = lead + signature.character.repeated(fitting);
            EXPECT_EQ(HostSettings::FitSignature(text), expected);

            HostSettings settings;
            settings.SetSignature(text);
            const std::optional<std::string> read = SignatureThePlugInReads();
            ASSERT_TRUE(read.has_value()) << "the plug-in would add no signature at all";
            EXPECT_EQ(QString::fromStdString(*read), expected);
            // A cut inside a multi-byte sequence would leave invalid UTF-8 here.
            EXPECT_TRUE(QUtf8StringView(*read).isValidUtf8());
        }
        // With no lead the cut keeps the table's count of whole characters, measured in QChars: a
        // letter with two combining marks is 3 QChars and 5 bytes, so 505 / 5 = 101 and the result
        // is 303 QChars long.
        EXPECT_EQ(HostSettings::FitSignature(signature.character.repeated(600)).size(),
                  signature.character.size() * signature.fitting);
    }
    HostSettings settings;
    // Exactly SignatureLimit one-byte characters is the boundary case that must be kept unchanged.
    const QString fits = QString(HostSettings::SignatureLimit, u's');
    settings.SetSignature(fits);
    EXPECT_EQ(SignatureThePlugInReads(), fits.toStdString()) << "505 bytes fit whole";
}

TEST(HostSettings, TheFromTextQuotesTheNameAndCarriesTheAddress)
{
    const struct {
        const char* name;
        const char* address;
        const char* fromText;
    } cases[] = {
        {"Anna M\xC3\xBCller", "anna@example.org", "\"Anna M\xC3\xBCller\" <anna@example.org>"},
        {"M\xC3\xBCller, Anna", "anna@example.org", "\"M\xC3\xBCller, Anna\" <anna@example.org>"},
        {"Say \"hi\" \\o/", "a@example.org", "\"Say \\\"hi\\\" \\\\o/\" <a@example.org>"},
        {"Two\r\nLines", "a@example.org", "\"Two  Lines\" <a@example.org>"},
        {"  Padded  ", "a@example.org", "\"Padded\" <a@example.org>"},
        {"", "a@example.org", "a@example.org"},
        {"   ", "a@example.org", "a@example.org"},
        {"Anna", "", "\"Anna\""},
    };
    // Quotes and backslashes in the name are escaped with a backslash, CR and LF each become a
    // space, surrounding blanks are trimmed, a blank name leaves the bare address and an empty
    // address leaves the quoted name alone.
    for (const auto& c : cases)
        EXPECT_EQ(FromText(QString::fromUtf8(c.name), QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.fromText))
            << c.name;
}

} // namespace
