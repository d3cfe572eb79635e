/*
 * Checks password hashing from the key derivation up to the stored text. The derivation is
 * compared with fixed outputs first, then whole hashes are made and verified, then damaged texts
 * are refused, and last the passwords stored in older forms are turned into hashes. The tests
 * share no state, so they can run in any order.
 */
#include "core/Pellix11.h"
#include "server/security/PasswordHash.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(PasswordHashTest, DerivesTheStandardVectors)
{
    // PBKDF2-HMAC-SHA256 test vectors (RFC 7914 section 11 and the common RFC 6070 set).
    struct Case
    {
        const char *name;
        QByteArray password, salt;
        int iterations, length;
        const char *hex;
    } cases[] = {
        {"one iteration", "password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"two iterations", "password", "salt", 2, 32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"longer key than one block", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SHA-256 gives 32 bytes a block, so the 40-byte case needs a second block and keeps 8
        // bytes of it: 80 hex digits. toHex() writes lower case, so the expected texts must too.
        EXPECT_EQ(Pbkdf2Sha256(c.password, c.salt, c.iterations, c.length).toHex(), QByteArray(c.hex));
    }
}

TEST(PasswordHashTest, HashVerifiesOnlyItsOwnPassword)
{
    const QString hash = HashPassword(U("كلمة سر 1"));
    EXPECT_TRUE(hash.startsWith(U("pbkdf2-sha256$") + QString::number(DefaultPasswordIterations()) + u'$'));
    EXPECT_LE(hash.size(), 200) << "secUsers.User_pass holds 200 characters";
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_TRUE(VerifyPassword(U("كلمة سر 1"), hash));
    EXPECT_FALSE(VerifyPassword(U("كلمة سر 2"), hash));
    EXPECT_FALSE(VerifyPassword(QString(), hash));
    // Equal passwords give different texts, so a password can be checked only through
    // VerifyPassword, not by comparing hashes.
    EXPECT_NE(HashPassword(U("كلمة سر 1")), hash) << "each hash gets its own salt";
}

TEST(PasswordHashTest, MalformedStoredTextsNeverVerify)
{
    const QString good = HashPassword(U("x"), QByteArray("0123456789abcdef"), 10);
    // Without this check the refusals below could pass merely because nothing verifies. It also
    // shows that the iteration count, 10 here, is read from the text.
    ASSERT_TRUE(VerifyPassword(U("x"), good));
    // Gives scheme, iterations, salt and hash at indexes 0 to 3. Reusing the real salt and hash
    // leaves one wrong field in most of the rebuilt texts.
    const QStringList parts = good.split(u'$');
    struct Case
    {
        const char *name;
        QString stored;
    } cases[] = {
        {"empty", QString()},
        {"letter-pair encoding of the password", LetterPairEncode(U("x"))},
        {"the password itself", U("x")},
        {"other scheme", U("pbkdf2-sha1$10$") + parts[2] + u'$' + parts[3]},
        {"zero iterations", U("pbkdf2-sha256$0$") + parts[2] + u'$' + parts[3]},
        {"absurd iterations", U("pbkdf2-sha256$999999999$") + parts[2] + u'$' + parts[3]},
        {"salt not base64", U("pbkdf2-sha256$10$!!!$") + parts[3]},
        {"short hash", U("pbkdf2-sha256$10$") + parts[2] + U("$AAAA")},
        {"extra field", good + U("$x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsPasswordHash(c.stored));
        EXPECT_FALSE(VerifyPassword(U("x"), c.stored));
    }
}

TEST(PasswordHashTest, StoredPasswordsOfOlderDatabasesBecomeHashes)
{
    struct Case
    {
        const char *name;
        QString stored;
        QString password;
    } cases[] = {
        {"letter-pair ASCII", LetterPairEncode(U("123")), U("123")},
        {"letter-pair Arabic", LetterPairEncode(U("سر")), U("سر")},
        {"empty password", QString(), QString()},
        {"not an encoding", U("abc"), U("abc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString hash = HashOfStoredPassword(c.stored);
        EXPECT_TRUE(VerifyPassword(c.password, hash));
        // Converting twice must not hash the hash, or the password would no longer verify.
        EXPECT_EQ(HashOfStoredPassword(hash), hash) << "a hash is kept as it is";
    }
}

} // namespace
