#pragma once

// Users' passwords as salted hashes (PBKDF2 with HMAC-SHA256), stored as one text:
// "pbkdf2-sha256$<iterations>$<salt in base64>$<hash in base64>". The iteration count travels
// with each hash, so raising it later leaves stored hashes verifiable.

#include <QByteArray>
#include <QString>

// The iteration count new hashes get.
int DefaultPasswordIterations();

// A new hash of the password (its UTF-8 bytes) with a random 16-byte salt.
QString HashPassword(const QString &password);
// The same with a given salt and count, for callers that must reproduce a hash.
QString HashPassword(const QString &password, const QByteArray &salt, int iterations);

// True when the stored text is a hash of this password. A stored text that is not a well-formed
// hash (empty, a letter-pair encoded password, a damaged hash) never verifies. The comparison
// takes the same time wherever the hashes differ.
bool VerifyPassword(const QString &password, const QString &stored);

// True when the text is a well-formed hash in the stored form.
bool IsPasswordHash(const QString &stored);

// A password as older databases keep it, turned into the stored form: a hash stays as it is, a
// letter-pair encoded text is decoded and hashed, and any other text (it cannot be an encoding)
// is hashed as it is. An empty text is the encoding of the empty password.
QString HashOfStoredPassword(const QString &stored);

// PBKDF2-HMAC-SHA256 (RFC 8018) of the bytes: length bytes of derived key. Throws Exception
// when the crypto library fails.
QByteArray Pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

// How many PBKDF2 hashes this process has computed (of any count of rounds), so that a caller can
// tell that a path computed none.
qint64 PasswordHashesComputed();
