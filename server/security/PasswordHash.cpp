/*
 * Makes and checks the stored text of a password. Hashing derives 32 bytes from the password and a
 * salt and writes them behind the scheme, count and salt; checking parses that text, derives again
 * with the count and salt found there, and compares. Older stored forms are converted through the
 * same hashing.
 */
#include "server/security/PasswordHash.h"

#include "core/Pellix11.h"
#include "core/Server_Texts.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

#include <atomic>

namespace {

// Changing this tag would make the hashes already stored unrecognised, and HashOfStoredPassword
// would then hash them as if they were passwords.
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Bounds for a stored count: a damaged or hostile value must not make a login run for hours.
constexpr int kMinIterations = 1;
constexpr int kMaxIterations = 10'000'000;

// A plain tally that orders no other data, hence the relaxed accesses.
std::atomic<qint64> hashesComputed{0};

QByteArray RandomSalt()
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

struct ParsedHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Stops at the first illegal character; the default decoding would skip it and turn a damaged text
// into other bytes.
bool DecodeBase64(const QString &text, QByteArray *bytes)
{
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.isEmpty())
        return false;
    *bytes = result.decoded;
    return true;
}

bool ParseHash(const QString &stored, ParsedHash *parsed)
{
    const QStringList parts = stored.split(u'$');
    // Base64 uses no "$", so a well-formed text splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    parsed->iterations = parts[1].toInt(&ok);
    if (!ok || parsed->iterations < kMinIterations || parsed->iterations > kMaxIterations)
        return false;
    return DecodeBase64(parts[2], &parsed->salt) && DecodeBase64(parts[3], &parsed->hash)
        && parsed->hash.size() == kHashBytes;
}

// Equal bytes, compared without stopping at the first difference.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of each pair: 0x41 against 0x43 adds 0x02, and no later byte can
    // clear it.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

// Must stay within kMaxIterations, or ParseHash would reject the new hashes.
int DefaultPasswordIterations()
{
    return 600'000;
}

QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    // OpenSSL's implementation: several times faster than one over QCryptographicHash, which
    // lets the iteration count follow current advice at the same cost per login.
    hashesComputed.fetch_add(1, std::memory_order_relaxed);
    QByteArray derived(length, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(
        password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
        int(salt.size()), iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(derived.data()));
    if (ok != 1)
        throw Exception(SvrText(TSvrText::PasswordHashFailed));
    return derived;
}

qint64 PasswordHashesComputed()
{
    return hashesComputed.load(std::memory_order_relaxed);
}

QString HashPassword(const QString &password)
{
    return HashPassword(password, RandomSalt(), DefaultPasswordIterations());
}

QString HashPassword(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray hash = Pbkdf2Sha256(password.toUtf8(), salt, iterations, kHashBytes);
    return kScheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
        + QString::fromLatin1(hash.toBase64());
}

bool VerifyPassword(const QString &password, const QString &stored)
{
    ParsedHash parsed;
    if (!ParseHash(stored, &parsed))
        return false;
    // Uses the stored count, not the default, and the same UTF-8 bytes as HashPassword.
    return SameBytes(Pbkdf2Sha256(password.toUtf8(), parsed.salt, parsed.iterations, kHashBytes), parsed.hash);
}

bool IsPasswordHash(const QString &stored)
{
    ParsedHash parsed;
    return ParseHash(stored, &parsed);
}

QString HashOfStoredPassword(const QString &stored)
{
    // Tested first, so that converting twice changes nothing; a hash hashed again would no longer
    // match its password.
    if (IsPasswordHash(stored))
        return stored;
    return HashPassword(IsLetterPairText(stored) ? LetterPairDecode(stored) : stored);
}
