#include "TestSupport.h"

#include "lib/Pellix11.h"

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << "bytes \"" << bytes.toHex(' ').toStdString() << '"';
}

namespace vhtest {

ReadingOrderScope::ReadingOrderScope(bool rightToLeft)
    : m_previous(IsRightToLeft())
{
    SetRightToLeft(rightToLeft);
}

ReadingOrderScope::~ReadingOrderScope()
{
    SetRightToLeft(m_previous);
}

} // namespace vhtest
