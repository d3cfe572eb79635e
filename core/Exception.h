#pragma once

// The smallest base of every library: the system's error classes, one way to turn any caught
// error into its text, and the choice of the Arabic or the English member of a text pair by the
// reading order.

#include <QByteArray>
#include <QString>

#include <exception>

// An error with a text for the user: the base of the system's own errors.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent abort: ends the current operation without a message of its own. The application
// object drops it; a Before event that raises it cancels the operation.
class EAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// The text of a caught error: an Exception's message as it is, any other error's what() read
// as UTF-8.
QString ErrorText(const std::exception &error);

// The application's reading order. Right-to-left means the Arabic member of every text pair is
// shown. The window layer keeps the process-wide one in step with the application object; on a
// thread with a TThreadReadingOrder in force, both read and set that thread's own instead.
bool IsRightToLeft();
void SetRightToLeft(bool rightToLeft);
// Whether a TThreadReadingOrder is in force on this thread.
bool HasThreadReadingOrder();

// Gives the thread that makes it a reading order of its own, kept in the flag it is given, for
// the life of the object: IsRightToLeft, SetRightToLeft and BiText on that thread read and write
// the flag, and the process-wide reading order is neither read nor changed there. A server
// session's thread has one, so that one client's language never becomes another's. Make and
// destroy it on the same thread; the flag must outlive it. Nested ones restore the one before.
class TThreadReadingOrder
{
public:
    explicit TThreadReadingOrder(bool &rightToLeft);
    ~TThreadReadingOrder();
    TThreadReadingOrder(const TThreadReadingOrder &) = delete;
    TThreadReadingOrder &operator=(const TThreadReadingOrder &) = delete;

private:
    bool *m_previous;
};

// The Arabic or the English text, by the reading order.
QString BiText(const QString &arabic, const QString &english);
