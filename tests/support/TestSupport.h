#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable QString and QByteArray values in test failures.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

namespace vhtest {

// Sets the process reading order for the life of the object and restores the previous one.
class ReadingOrderScope
{
public:
    explicit ReadingOrderScope(bool rightToLeft);
    ~ReadingOrderScope();
    ReadingOrderScope(const ReadingOrderScope &) = delete;
    ReadingOrderScope &operator=(const ReadingOrderScope &) = delete;

private:
    bool m_previous;
};

} // namespace vhtest
