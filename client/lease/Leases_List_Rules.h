#pragma once

// The leases list's rules as plain functions: the screen keys its actions check, the condition its
// filter panel builds over the contract query, and its two questions.

#include <QString>

// The list's screen key, which is also the provider its rows and printed contracts are read under.
inline const QString LeasesListKey = QStringLiteral("Leases_List");

// What the filter panel holds: the code edits as typed ("0" or empty: any; the three dates as date
// integers), the section text, and the two lease-status radio buttons.
struct TLeasesFilter
{
    QString religion;
    QString job;
    QString nation;
    QString idType;
    QString area;
    QString owner;
    QString estateType;
    QString section;
    QString status;
    QString tenant;
    QString transDate;
    QString dateIn;
    QString dateOut;
    bool checkedOut = false;
    bool running = false;
};

// The filter's condition, its parts in the order religion, job, nationality, identity type, area,
// owner, estate type, section, unit status, tenant, contract date, start date, end date, "Check
// out", "Runnning", glued with "And". A code or date that is not a whole number is left out like
// "0", so only a parsed number reaches the SQL; the section is matched with LIKE, "*" standing for
// any text and a quote finding a quote; "Check out" compares Checked_Out with sqlTrue. Empty when
// nothing is filtered.
QString LeasesCondition(const TLeasesFilter &filter, int sqlTrue);

// The contract query with " Where " and the filter's condition, or " Where 1=1".
QString LeasesListSql(const TLeasesFilter &filter, int sqlTrue);

// "Go Procced this operation" / "هل انت متاكد  من اتمام هذا الاجراء": the delete's question.
QString DeleteLeaseQuestion(bool arabic);
