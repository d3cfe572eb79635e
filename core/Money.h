#pragma once

// The platform's currency type: a fixed-point amount with four decimals, held as a 64-bit count
// of ten-thousandths. Every rounding (products, quotients, texts and doubles with more than four
// decimals, roundTo) goes to the nearest value with a half going to the even digit. A result
// outside the 64-bit range throws std::overflow_error; a division by zero throws
// std::domain_error.

#include <QLocale>
#include <QMetaType>
#include <QString>

#include <compare>
#include <concepts>

class Money
{
public:
    // Ten-thousandths in one unit.
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;

    // The whole amount; throws std::overflow_error when it does not fit.
    explicit Money(qint64 whole);
    // Guards against a double silently truncated to an integer: use fromDouble.
    template <std::floating_point T>
    Money(T) = delete;

    static constexpr Money fromRaw(qint64 raw)
    {
        Money money;
        money.m_raw = raw;
        return money;
    }
    constexpr qint64 raw() const { return m_raw; }

    // Rounded to the nearest ten-thousandth from the shortest decimal text of the double, so
    // 0.1 gives exactly 0.1. Throws std::domain_error for NaN and std::overflow_error for an
    // infinity or a value out of range.
    static Money fromDouble(double value);
    // The double nearest to the exact amount.
    double toDouble() const;

    Money operator-() const;
    Money &operator+=(Money other);
    Money &operator-=(Money other);

    friend Money operator+(Money a, Money b) { return a += b; }
    friend Money operator-(Money a, Money b) { return a -= b; }
    friend Money operator*(Money a, Money b);
    friend Money operator*(Money a, qint64 factor);
    friend Money operator*(qint64 factor, Money a) { return a * factor; }
    friend Money operator/(Money a, Money b);
    friend Money operator/(Money a, qint64 divisor);

    friend constexpr auto operator<=>(const Money &, const Money &) = default;

    // a × b / divisor with one rounding at the end, as in a tax of base × percentage / 100.
    static Money mulDiv(Money a, Money b, qint64 divisor);

    // Rounded to 0-4 decimals (a count outside that range is clamped).
    Money roundTo(int decimals) const;
    // The whole units, truncated toward zero (-2.7 gives -2).
    qint64 wholePart() const;

    // Machine text: an optional "-", digits, and "." with the decimals only when there are any,
    // without trailing zeros ("2.5", "3", "-0.0001", "0").
    QString toString() const;
    // toString's text written into `text`, keeping its buffer where it is not shared and large
    // enough (a text read again and again in one place allocates once).
    void writeText(QString &text) const;
    // Reads blanks, an optional sign, digits, an optional "." and digits, blanks. More than four
    // decimals are rounded. Empty text, anything else or a value out of range gives 0 with
    // *ok false.
    static Money fromString(const QString &text, bool *ok = nullptr);

    // Display text with the locale's decimal separator and no thousands separators. decimals
    // -1 drops trailing zeros; 0-4 rounds to that many decimals and shows all of them.
    QString toDisplayString(const QLocale &locale = QLocale(), int decimals = -1) const;

private:
    qint64 m_raw = 0;
};

// A double factor or divisor would be truncated to an integer; convert it with fromDouble.
template <std::floating_point T>
Money operator*(Money, T) = delete;
template <std::floating_point T>
Money operator*(T, Money) = delete;
template <std::floating_point T>
Money operator/(Money, T) = delete;

Q_DECLARE_METATYPE(Money)
