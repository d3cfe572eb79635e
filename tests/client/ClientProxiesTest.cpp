// The server-method proxies against a recording caller: the wire name and the arguments each
// sends, and what each reads back from the answer (function result, out and var values).

#include "client/MethodAdminClient.h"
#include "client/UserSecurityClient.h"
#include "support/ClientTestSupport.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using vhtest::RecordingCaller;

// Each table row drives one proxy method through a scripted caller and compares three JSON lists:
// what was sent, what was answered and what the calling code ends up holding. A Proxies object
// joins both clients to a single RecordingCaller, whose Answer function has to be set before the
// call and whose Calls list is read after it. Lists are compared as compact JSON text. The second
// test keeps one Proxies object and swaps Answer between calls to cover failures and repeated
// calls.
QString Json(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Amounts are built from text, not from a double: a value such as 922337203685477.5807 has 19
// significant digits, more than a double can hold.
Money Amount(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

struct Proxies
{
    // Must stay the first member: members are initialised in declaration order, and both clients
    // are constructed from it.
    RecordingCaller caller;
    TMethodAdminClient admin{caller};
    TUserSecurityClient security{caller};
};

// One call: what the proxy sends, the server's answer, and what the caller gets back (as JSON).
struct Case
{
    const char *name;
    // Returns the function result first, if there is one, then the out and var values in parameter
    // order, so the list lines up with the answer.
    std::function<QJsonArray(Proxies &)> call;
    const char *wireName;
    // An out parameter is sent as null whatever its variable holds; a var parameter is sent with
    // its current value. Amounts appear as strings, integers as JSON numbers.
    QJsonArray sent;
    // Slot 0 is the function result, null for a procedure; out and var values follow from slot 1.
    QJsonArray answer;
    // For a procedure this is the answer without its leading null, so a proxy reading one slot off
    // would show here.
    QJsonArray seen;
};

TEST(ClientProxies, SendWireNamesAndArgumentsAndReadAnswers)
{
    const Case cases[] = {
        {"function result after the out flag",
         [](Proxies &p) {
             // The answer gives true for the result and false for the flag, so reading the two
             // slots the wrong way round would yield false, true and fail.
             bool isAccess = false;
             const bool result = p.admin.GetConnectionType(isAccess);
             return QJsonArray{result, isAccess};
         },
         "TMethodAdmin.GetConnectionType",
         {QJsonValue()},
         {true, false},
         {true, false}},
        {"the one wire name with \"USer\", var amounts replaced by the server's",
         [](Proxies &p) {
             // 5 and 7 go out as the third and fourth parameters and come back as 0.0001 and
             // 922337203685477.5807, so a swapped pair fails in either direction.
             Money credit = Amount("5"), debit = Amount("7");
             p.admin.CurrentCreditCardInsuranceAmountCreditDebitUSer(20240131, 3, credit, debit);
             return QJsonArray{credit.toString(), debit.toString()};
         },
         "TMethodAdmin.CurrentCreditCardInsuranceAmountCreditDebitUSer",
         {20240131, 3, "5", "7"},
         {QJsonValue(), "0.0001", "922337203685477.5807"},
         {"0.0001", "922337203685477.5807"}},
        {"user before date",
         [](Proxies &p) { return QJsonArray{p.admin.CashAmountUser(4, 20240101).toString()}; },
         "TMethodAdmin.CashAmountUser",
         {4, 20240101},
         {"12.5"},
         {"12.5"}},
        {"insurance user before date",
         [](Proxies &p) { return QJsonArray{p.admin.CashInsuranceAmountUser(4, 20240101).toString()}; },
         "TMethodAdmin.CashInsuranceAmountUser",
         {4, 20240101},
         {"0"},
         {"0"}},
        {"date before user",
         [](Proxies &p) { return QJsonArray{p.admin.CheckAmount(20240101, 4).toString()}; },
         "TMethodAdmin.CheckAmount",
         {20240101, 4},
         {"-3.25"},
         {"-3.25"}},
        {"amount and small integers exact",
         [](Proxies &p) { return QJsonArray{p.admin.TenantBalance(Amount("123456789012.3456"), 1445, 12).toString()}; },
         "TMethodAdmin.TenantBalance",
         {"123456789012.3456", 1445, 12},
         {"-0.0001"},
         {"-0.0001"}},
        {"var pair without user",
         [](Proxies &p) {
             // Default-constructed amounts are still sent because these are var parameters: each
             // goes out as "0", not as null.
             Money credit, debit;
             p.admin.CurrentCashAmountCreditDebit(20240102, credit, debit);
             return QJsonArray{credit.toString(), debit.toString()};
         },
         "TMethodAdmin.CurrentCashAmountCreditDebit",
         {20240102, "0", "0"},
         {QJsonValue(), "10", "2.5"},
         {"10", "2.5"}},
        {"unit status as small integer",
         [](Proxies &p) { return QJsonArray{p.admin.ChangeUnitStatus(QStringLiteral("17"), 2)}; },
         "TMethodAdmin.ChangeUnitStatus",
         {"17", 2},
         {true},
         {true}},
        {"availability argument order",
         [](Proxies &p) { return QJsonArray{p.admin.CheckUnitStatus(20240101, 20241231, QStringLiteral("5"), 9)}; },
         "TMethodAdmin.CheckUnitStatus",
         {20240101, 20241231, "5", 9},
         {false},
         {false}},
        {"procedure",
         [](Proxies &p) {
             // No parameters means an empty list is sent, yet the answer still has its one null
             // result slot.
             p.admin.DoUpgrade();
             return QJsonArray{};
         },
         "TMethodAdmin.DoUpgrade",
         {},
         {QJsonValue()},
         {}},
        {"two out texts",
         [](Proxies &p) {
             // The starting text must not travel: the sent list has null in both places, and "old"
             // must be gone once the answer has been read.
             QString flags = QStringLiteral("old"), screens = QStringLiteral("old");
             p.security.GetAccountInfo(QStringLiteral("Admin"), flags, screens);
             return QJsonArray{flags, screens};
         },
         "TUserSecurity.GetAccountInfo",
         {"Admin", QJsonValue(), QJsonValue()},
         {QJsonValue(), "1|0", "x;1"},
         {"1|0", "x;1"}},
        {"firm values in the server's order",
         [](Proxies &p) {
             // All five parameters are strings, so the compiler cannot catch a swapped pair; a
             // different word for each makes a wrong order visible.
             p.security.SaveFirmInfo(QStringLiteral("u"), QStringLiteral("name"), QStringLiteral("fax"),
                                     QStringLiteral("phone"), QStringLiteral("address"));
             return QJsonArray{};
         },
         "TUserSecurity.SaveFirmInfo",
         {"u", "name", "fax", "phone", "address"},
         {QJsonValue()},
         {}},
        {"ten out footers",
         [](Proxies &p) {
             // Ten different answers, c1 to c5 and then d1 to d5, pin each footer to its own slot;
             // slot 0 is the procedure's null.
             QString f[10];
             p.security.GetVoucherFooter(QStringLiteral("u"), f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                                         f[9]);
             QJsonArray seen;
             for (const QString &text : f)
                 seen << text;
             return seen;
         },
         "TUserSecurity.GetVoucherFooter",
         {"u", QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(),
          QJsonValue(), QJsonValue(), QJsonValue()},
         {QJsonValue(), "c1", "c2", "c3", "c4", "c5", "d1", "d2", "d3", "d4", "d5"},
         {"c1", "c2", "c3", "c4", "c5", "d1", "d2", "d3", "d4", "d5"}},
        {"Boolean argument",
         [](Proxies &p) { return QJsonArray{p.security.CanDeleteUser(6, true)}; },
         "TUserSecurity.CanDeleteUser",
         {6, true},
         {true},
         {true}},
        {"transfer numbers come back",
         [](Proxies &p) {
             // Both are out values: they are sent as null in the last two places and filled from
             // slots 1 and 2, giving 40 and 41, while 8 is the function result.
             int from = 0, to = 0;
             const int transfer = p.admin.SaveCashTransfer(2, 3, Amount("150.75"), 20240105, 930, 1,
                                                           QStringLiteral("r"), from, to);
             return QJsonArray{transfer, from, to};
         },
         "TMethodAdmin.SaveCashTransfer",
         {2, 3, "150.75", 20240105, 930, 1, "r", QJsonValue(), QJsonValue()},
         {8, 40, 41},
         {8, 40, 41}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps earlier calls out of the count and of index 0 below.
        Proxies proxies;
        // Capturing by reference is enough, since the case table outlives the proxies. The answer
        // ignores what was sent; the checks below cover that.
        proxies.caller.Answer = [&c](const QString &, const QJsonArray &) { return c.answer; };
        const QJsonArray seen = c.call(proxies);
        // An assertion and not an expectation, because the next lines index the first call. If it
        // fails, the remaining cases do not run.
        ASSERT_EQ(proxies.caller.Calls.size(), 1);
        EXPECT_EQ(proxies.caller.Calls[0].Method, QString::fromLatin1(c.wireName));
        // The text form keeps JSON types apart: the unit number "17" and the integer 17 print
        // differently, so a parameter sent as the wrong type fails.
        EXPECT_EQ(Json(proxies.caller.Calls[0].Params), Json(c.sent));
        EXPECT_EQ(Json(seen), Json(c.seen));
    }
}

// A server failure and an answer that does not fit reach the caller as exceptions; a second
// call of a method sends again with the new values.
TEST(ClientProxies, FailuresPassThroughAndCallsRepeat)
{
    Proxies proxies;
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // as returning void.
    proxies.caller.Answer = [](const QString &, const QJsonArray &) -> QJsonArray {
        throw Exception(QStringLiteral("server says no"));
    };
    // Caught by hand, not with EXPECT_THROW, so that the server's message can be compared as well.
    try {
        proxies.admin.DeleteVoucher(1, 2);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &error) {
        EXPECT_EQ(error.message(), QStringLiteral("server says no"));
    }
    // A text where DCount expects a number has to raise, not turn silently into 0.
    proxies.caller.Answer = [](const QString &, const QJsonArray &) { return QJsonArray{"not a number"}; };
    EXPECT_THROW(proxies.admin.DCount(QStringLiteral("A"), QString()), Exception);
    proxies.caller.Answer = [](const QString &, const QJsonArray &) { return QJsonArray{QJsonValue()}; };
    EXPECT_THROW(proxies.admin.ErrorMessage(), Exception); // a text function answered with nothing

    // Methods() is compared as a whole list at the end, so the calls made above are dropped first.
    proxies.caller.Calls.clear();
    proxies.caller.Answer = [](const QString &, const QJsonArray &params) {
        // Echoes the first parameter, which ties each result to its own call: a value kept from
        // the T1 lookup would make the T2 lookup fail.
        return QJsonArray{params.at(0).toString()};
    };
    EXPECT_EQ(proxies.admin.DLookup(QStringLiteral("T1"), QStringLiteral("F"), QString()), QStringLiteral("T1"));
    EXPECT_EQ(proxies.admin.DLookup(QStringLiteral("T2"), QStringLiteral("F"), QString()), QStringLiteral("T2"));
    EXPECT_EQ(proxies.caller.Methods(),
              QStringList({QStringLiteral("TMethodAdmin.DLookup"), QStringLiteral("TMethodAdmin.DLookup")}));
}

} // namespace
