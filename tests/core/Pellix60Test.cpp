/*
 * Checks the Base64 helpers in both directions, on raw bytes and on UTF-8 text, together with
 * their handling of malformed input, and then the blank-string test.
 */
#include "core/Pellix11.h"
#include "core/Pellix60.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, StandardVectors)
{
    struct Case
    {
        QByteArray plain;
        QString encoded;
    };
    // The lengths run through each padding case: one byte left over ends in "==", two in "=", none
    // without padding. The last row passes its length because a zero byte would otherwise end the
    // string.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {QByteArray("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain.constData());
        EXPECT_EQ(Base64EncodeBytes(c.plain), c.encoded);
        EXPECT_EQ(Base64DecodeBytes(c.encoded), c.plain);
    }
}

TEST(Base64, TextIsUtf8)
{
    const QString text = QStringLiteral("فاتورة ضريبية");
    EXPECT_EQ(Base64Decode(Base64Encode(text)), text);
    EXPECT_EQ(Base64Encode(text), QString::fromLatin1(text.toUtf8().toBase64()));
}

TEST(Base64, WrongLengthIsRefused)
{
    for (const char *text : {"Zm9vY", "Z", "Zm9"}) {
        SCOPED_TRACE(text);
        try {
            Base64DecodeBytes(text);
            // Reached only if nothing was thrown; it ends the test, so the remaining texts are not
            // tried.
            FAIL() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Base64: Incorrect string format"));
        }
    }
}

TEST(Base64, OutsideCharacterCountsAsSlash)
{
    EXPECT_EQ(Base64DecodeBytes("#/4A"), Base64DecodeBytes("//4A"));
    EXPECT_EQ(Base64DecodeBytes("ab~~"), Base64DecodeBytes("ab//"));
}

TEST(IsBlankStr, SameRuleAsIsBlank)
{
    EXPECT_TRUE(IsBlankStr(" \t "));
    EXPECT_FALSE(IsBlankStr(" x"));
}

} // namespace
